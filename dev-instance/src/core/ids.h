// Identifiers, secrets and their digests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace velnix::dev {

/// A random version-4 UUID in lower case.
std::string new_uuid();
/// A UUID-shaped identifier from a seeded generator (deterministic demo data).
std::string seeded_uuid(std::mt19937_64& rng);
/// 16 random bytes as 32 lower-case hexadecimal digits: unguessable URL parts.
std::string new_hex_token();
/// 32 random bytes in base64url without padding: bearer tokens, codes.
std::string new_secret();
std::string base64url(std::string_view bytes);
std::string sha256_raw(std::string_view text);
std::string sha256_hex(std::string_view text);
/// Compares without leaking where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);
/// Lower-case hexadecimal digits and hyphens, 1 to 64 characters.
bool is_valid_id(std::string_view id);

}  // namespace velnix::dev
