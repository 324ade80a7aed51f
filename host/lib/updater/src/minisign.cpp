/*
 * Turns minisign key and signature texts into fixed-size binary structs and checks data against
 * them with libsodium. Both parsers unwrap their input with file_text, cut it into lines and
 * decode the Base64 lines by position, rejecting any wrong length or algorithm mark. verify then
 * takes the two structs and tests the key id, the signature over the data and the signature over
 * the trusted comment, stopping at the first that fails.
 */
#include "velnix/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace velnix::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The final space is part of the prefix: what follows it is the exact text the global signature
// covers.
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Strict standard Base64 (padding required, nothing else in the text).
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Four characters carry three bytes, and the extra three leave room for rounding. A 56-character
  // key line gets 45 bytes, of which 42 are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // sodium_init returns 1 when already initialised, so only a negative result is a failure.
  // Because end is passed, decoding may stop early and still succeed; comparing it with the end of
  // the text rejects trailing characters.
  if (sodium_init() < 0 ||
      sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines are views into text, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The file text itself, or the file text that the Base64 input encodes.
std::optional<std::string> file_text(std::string_view input) {
  input = trim(input);
  // The comment prefix tells plain text from Base64, since its space and colon cannot occur in
  // Base64.
  if (input.starts_with(kUntrusted)) return std::string(input);
  auto decoded = base64_decode(input);
  if (!decoded) return std::nullopt;
  std::string text(decoded->begin(), decoded->end());
  if (!trim(text).starts_with(kUntrusted)) return std::nullopt;
  return text;
}

Result<PublicKey> parse_key_line(std::string_view line) {
  auto raw = base64_decode(trim(line));
  // 42 bytes: a two-byte algorithm mark, the 8-byte key id, then the 32-byte key from offset 10.
  if (!raw || raw->size() != 2 + 8 + 32) return make_error("malformed minisign public key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return make_error("unsupported minisign public key algorithm");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  std::string_view trimmed = trim(text);
  // A bare key line decodes to the 42 key bytes directly.
  if (auto raw = base64_decode(trimmed); raw && raw->size() == 42) return parse_key_line(trimmed);
  auto file = file_text(trimmed);
  if (!file) return make_error("malformed minisign public key");
  auto lines = split_lines(trim(*file));
  // The first line is the untrusted comment and the second the key; further lines are ignored.
  if (lines.size() < 2) return make_error("malformed minisign public key");
  return parse_key_line(lines[1]);
}

Result<Signature> parse_signature(std::string_view text) {
  auto file = file_text(text);
  if (!file) return make_error("malformed minisign signature");
  auto lines = split_lines(trim(*file));
  // Exactly four lines: untrusted comment, signature, trusted comment, global signature. Trimming
  // beforehand keeps blank lines around the text out of the count.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error("malformed minisign signature");

  auto sig = base64_decode(trim(lines[1]));
  if (!sig || sig->size() != 2 + 8 + 64) return make_error("malformed minisign signature");
  Signature out;
  // Only the case of the second letter separates the two modes, and verify must follow it: a
  // signature over the hash does not match the raw data.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.prehashed = true;
  } else {
    return make_error("unsupported minisign signature algorithm");
  }
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  // Copied because lines points into the local file text. It is not trimmed, since a changed space
  // would break the global signature.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));

  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return make_error("malformed minisign signature");
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
  if (sodium_init() < 0) return make_error("libsodium could not be initialised");
  // Gives a clear message for the wrong key; the proof itself comes from the signature checks
  // below.
  if (sodium_memcmp(key.key_id.data(), signature.key_id.data(), 8) != 0)
    return make_error("signature was made with another key");

  int rc;
  // The signed message here is the 64-byte unkeyed hash, not the data, so the hash length must
  // stay as the format defines it.
  if (signature.prehashed) {
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    static_assert(sizeof hash == 64);
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return make_error("signature does not match the file");

  // Rebuilds the message of the global signature: the 64 signature bytes, then the comment. A
  // 20-byte comment gives 84 bytes. This ties the comment to this one signature, so it cannot be
  // moved to another release.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return make_error("trusted comment signature does not match");
  return Ok{};
}

}  // namespace velnix::minisign
