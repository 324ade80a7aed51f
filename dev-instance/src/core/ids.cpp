/*
 * Draws random identifiers and secrets from libsodium and uses it for digests and encodings.
 * Functions that call the library pass through ensure_sodium first, directly or by way of
 * sha256_raw. Only seeded_uuid takes its bytes from the caller's generator, so the same seed and
 * order of calls give the same ids.
 */
#include "core/ids.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace velnix::dev {
namespace {

void ensure_sodium() {
  // sodium_init answers 1 when the library is already initialised, so both 0 and 1 count as ready.
  // The static keeps the first result: after a failure, later calls throw too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

std::string format_uuid(std::array<unsigned char, 16> b) {
  // Puts version 4 in the high half of byte 6 and the variant in the top two bits of byte 8: 0xab
  // becomes 0x4b, 0xff becomes 0xbf.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

}  // namespace

std::string new_uuid() {
  ensure_sodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  return format_uuid(b);
}

std::string new_hex_token() {
  ensure_sodium();
  std::array<unsigned char, 16> b{};
  randombytes_buf(b.data(), b.size());
  char out[33];
  // Each write ends in a NUL that the next pair overwrites; the last one lands in out[32].
  for (std::size_t i = 0; i < b.size(); ++i) std::snprintf(out + 2 * i, 3, "%02x", b[i]);
  return std::string(out, 32);
}

std::string seeded_uuid(std::mt19937_64& rng) {
  std::array<unsigned char, 16> b{};
  for (auto& c : b) c = static_cast<unsigned char>(rng() & 0xff);
  return format_uuid(b);
}

std::string new_secret() {
  ensure_sodium();
  std::string bytes(32, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return base64url(bytes);
}

std::string base64url(std::string_view bytes) {
  ensure_sodium();
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The length from libsodium counts the terminating NUL, which is trimmed here: 32 bytes give 43
  // characters.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string sha256_raw(std::string_view text) {
  ensure_sodium();
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return digest;
}

std::string sha256_hex(std::string_view text) {
  std::string digest = sha256_raw(text);
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                 digest.size());
  hex.pop_back();
  return hex;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Compare digests so that the length of the secret does not show either.
  std::string da = sha256_raw(a), db = sha256_raw(b);
  // sodium_memcmp compares a single given length, so both sides must be equally long; the 32-byte
  // digests ensure it.
  return sodium_memcmp(da.data(), db.data(), da.size()) == 0;
}

bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

}  // namespace velnix::dev
