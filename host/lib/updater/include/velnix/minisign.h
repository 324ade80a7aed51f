// minisign public keys and signatures (Ed25519; "Ed" signs the data, "ED" signs its
// BLAKE2b-512 hash), checked with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velnix/result.h"

namespace velnix::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the public-key file text, its Base64 (as updater configurations carry it) or
// the bare key line.
Result<PublicKey> parse_public_key(std::string_view text);

// Accepts the .minisig file text or its Base64.
Result<Signature> parse_signature(std::string_view text);

// Key ids must match, the signature must cover the data (or its hash) and the global
// signature must cover signature || trusted comment.
Status verify(const PublicKey& key, const Signature& signature,
              std::span<const std::uint8_t> data);

}  // namespace velnix::minisign
