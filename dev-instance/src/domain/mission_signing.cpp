/*
 * Signs and checks the text names that tie one mission to one user. The constructor loads the
 * instance key from the settings table or makes one, and after that the key is only read. `sign`
 * writes the pair as JSON, computes a keyed code over those bytes and joins both in base64 with
 * "--". `verify` takes the same path backwards, and reads the JSON only once the code matches.
 */
#include "domain/mission_signing.h"

#include <sodium.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace velnix::dev {
namespace {

constexpr const char* kKeySetting = "mission_stream_key";
constexpr const char* kSeparator = "--";

std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The reserved length counts a closing NUL: 3 bytes need 5 places, of which 4 are text.
  out.resize(out.find('\0'));
  return out;
}

std::optional<std::string> from_base64(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // With `end` passed in, libsodium stops at the first foreign character without an error, so the
  // end check is what rejects trailing junk.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string mac_of(const std::string& key, const std::string& payload) {
  std::string mac(crypto_auth_BYTES, '\0');
  crypto_auth(reinterpret_cast<unsigned char*>(mac.data()), reinterpret_cast<const unsigned char*>(payload.data()),
              payload.size(), reinterpret_cast<const unsigned char*>(key.data()));
  return mac;
}

}  // namespace

StreamSigner::StreamSigner(storage::Database& db) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  db.exec("CREATE TABLE IF NOT EXISTS instance_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  auto read = db.prepare("SELECT value FROM instance_settings WHERE key = ?");
  read.bind_all(std::string(kKeySetting));
  if (read.step()) {
    auto key = from_base64(read.text(0));
    // A stored value of the wrong length is replaced by a fresh key, and names signed earlier then
    // stop verifying.
    if (key && key->size() == crypto_auth_KEYBYTES) {
      key_ = *key;
      return;
    }
  }
  read.run();
  key_.assign(crypto_auth_KEYBYTES, '\0');
  crypto_auth_keygen(reinterpret_cast<unsigned char*>(key_.data()));
  db.prepare("INSERT OR REPLACE INTO instance_settings (key, value) VALUES (?, ?)")
      .bind_all(std::string(kKeySetting), to_base64(key_))
      .run();
}

std::string StreamSigner::sign(const StreamGrant& grant) const {
  std::string payload = nlohmann::json{{"m", grant.mission_id}, {"u", grant.user_id}}.dump();
  return to_base64(payload) + kSeparator + to_base64(mac_of(key_, payload));
}

std::optional<StreamGrant> StreamSigner::verify(const std::string& signed_name) const {
  if (signed_name.size() > 1024) return std::nullopt;
  // The code half may contain "--" itself, so the first one is the cut. An ASCII payload cannot
  // encode to "--", which would need a byte above 127.
  auto cut = signed_name.find(kSeparator);
  if (cut == std::string::npos) return std::nullopt;
  auto payload = from_base64(signed_name.substr(0, cut));
  auto mac = from_base64(signed_name.substr(cut + 2));
  if (!payload || !mac || mac->size() != crypto_auth_BYTES) return std::nullopt;
  if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                         reinterpret_cast<const unsigned char*>(payload->data()), payload->size(),
                         reinterpret_cast<const unsigned char*>(key_.data())) != 0)
    return std::nullopt;
  // Parsing without exceptions yields a non-object for bad JSON, refused just below.
  auto fields = nlohmann::json::parse(*payload, nullptr, false);
  if (!fields.is_object() || !fields.value("m", nlohmann::json()).is_string() ||
      !fields.value("u", nlohmann::json()).is_string())
    return std::nullopt;
  return StreamGrant{fields["m"].get<std::string>(), fields["u"].get<std::string>()};
}

}  // namespace velnix::dev
