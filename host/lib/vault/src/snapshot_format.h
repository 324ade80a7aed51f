// The vault snapshot file: a versioned header, authenticated as associated data, followed
// by the AEAD-encrypted serialisation of the clients.
//
//   "VLXVAULT" | version u8 | cipher u8 | kdf u8 | 0 u8 | opslimit u64le | memlimit u64le
//   | nonce (cipher's size) | ciphertext with tag
//
// Plaintext: u32le client count, then per client (sorted by name): name, u32le record
// count, records (key, value), u32le secret count, secrets (key, value); every text or
// byte string is u32le length + bytes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "guarded_key.h"
#include "secure_memory.h"
#include "velnix/result.h"

namespace velnix::vault::format {

inline constexpr std::uint8_t kFormatVersion = 1;

enum class Cipher : std::uint8_t { xchacha20poly1305 = 1, aegis256 = 2 };
enum class Kdf : std::uint8_t { argon2id13 = 1 };

struct ClientData {
  std::map<std::string, SecureBytes, std::less<>> records;
  std::map<std::string, SecureBytes, std::less<>> secrets;
  bool operator==(const ClientData&) const = default;
};
using Contents = std::map<std::string, ClientData, std::less<>>;

struct Header {
  Cipher cipher = Cipher::xchacha20poly1305;
  Kdf kdf = Kdf::argon2id13;
  std::uint64_t opslimit = 0;
  std::uint64_t memlimit = 0;
  std::vector<std::uint8_t> nonce;
};

// Cipher this build writes: AEGIS-256 when libsodium has it.
Cipher preferred_cipher();
bool cipher_available(Cipher cipher);

// Header at the start of file; its encoded length through header_size. Rejects unknown
// versions, ciphers, KDFs and out-of-range Argon2 limits.
Result<Header> parse_header(std::span<const std::uint8_t> file, std::size_t* header_size);

SecureBytes serialize(const Contents& contents);
// Strict: lengths must fit, names must be unique and sorted, no trailing bytes.
Result<Contents> deserialize(std::span<const std::uint8_t> plaintext);

// Header + decrypt + deserialise. An authentication failure reads as "wrong pass phrase
// or damaged vault file".
Result<Contents> decode_snapshot(std::span<const std::uint8_t> file, const GuardedKey& key);

// Header + encryption of an already serialised plaintext, with a fresh random nonce.
Result<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plaintext, const GuardedKey& key,
                                       Cipher cipher, std::uint64_t opslimit, std::uint64_t memlimit);

// serialize() then seal().
Result<std::vector<std::uint8_t>> encode_snapshot(const Contents& contents, const GuardedKey& key,
                                                  Cipher cipher, std::uint64_t opslimit,
                                                  std::uint64_t memlimit);

}  // namespace velnix::vault::format
