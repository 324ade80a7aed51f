// Encrypted vault: one snapshot file holding named clients, each a key -> bytes store.
//
// The key is derived with Argon2id from the pass phrase and the salt file (created with
// random bytes on first use, reused afterwards; a damaged salt file is an error, never
// replaced). The snapshot is encrypted with an AEAD cipher behind a versioned header, and
// written atomically, so a crash during save() leaves the old or the new content.
//
// A failed open() (wrong pass phrase, damaged file) returns an error and never touches
// the file. Key material lives in libsodium guarded memory.
//
// Thread-safety: every member function may be called from any thread; an internal mutex
// serialises them. Open each snapshot file through one Vault object only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velnix/result.h"

namespace velnix::vault {

using Bytes = std::vector<std::uint8_t>;

struct KdfLimits {
  unsigned long long opslimit;
  std::size_t memlimit;
};

struct OpenOptions {
  // Argon2id limits for a new snapshot. Production leaves this empty (libsodium's
  // INTERACTIVE limits); tests may pass cheaper limits. Existing snapshots always use the
  // limits recorded in their header.
  std::optional<KdfLimits> kdf_limits_for_tests;
};

class Vault {
 public:
  // Opens (or, when the snapshot file does not exist, starts) a vault. The salt file is
  // created when absent. Errors: damaged salt file, wrong pass phrase or damaged snapshot,
  // I/O failures.
  static Result<std::unique_ptr<Vault>> open(const std::filesystem::path& snapshot_path,
                                             const std::filesystem::path& salt_path,
                                             std::string_view passphrase,
                                             const OpenOptions& options = {});
  ~Vault();
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // Error when the client does not exist.
  Status load_client(std::string_view client);
  // Creates an empty client; an existing client is kept as it is.
  Status create_client(std::string_view client);

  // The record, or nothing when the client has no such key. Error when the client is absent.
  Result<std::optional<Bytes>> get_record(std::string_view client, std::string_view key);
  // Inserts or replaces a record (in memory until save()).
  Status save_record(std::string_view client, std::string_view key, const Bytes& value);
  // Removes a record; removing an absent key succeeds. Error when the client is absent.
  Status remove_record(std::string_view client, std::string_view key);
  // Stores a write-only secret (never readable through get_record).
  Status save_secret(std::string_view client, std::string_view key, const Bytes& value);
  // Procedures are not offered: always the error "unsupported".
  Status execute_procedure(std::string_view client, std::string_view procedure);

  // Writes the snapshot atomically (temp file in the same directory, fsync, rename, fsync
  // of the directory).
  Status save();

  // Cipher used for new snapshots by this build: "aegis256" or "xchacha20poly1305".
  static std::string_view cipher_name();

 private:
  struct State;
  explicit Vault(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velnix::vault
