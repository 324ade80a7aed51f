// A 32-byte key in libsodium guarded memory: no access except inside use().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <span>

#include "velnix/result.h"

namespace velnix::vault {

class GuardedKey {
 public:
  static constexpr std::size_t kBytes = 32;

  // Argon2id over the pass phrase and salt. Errors: out of memory, limits refused.
  static Result<GuardedKey> derive(std::string_view passphrase, std::span<const std::uint8_t> salt,
                                   unsigned long long opslimit, std::size_t memlimit);
  // A key given as bytes (fuzzing and tests of the file reader).
  static Result<GuardedKey> from_bytes(std::span<const std::uint8_t, kBytes> bytes);

  GuardedKey(GuardedKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  GuardedKey& operator=(GuardedKey&&) = delete;
  GuardedKey(const GuardedKey&) = delete;
  ~GuardedKey();

  // Runs fn with read access to the key, then locks it again.
  template <class Fn>
  auto use(Fn&& fn) const {
    unlock();
    struct Relock {
      const GuardedKey* k;
      ~Relock() { k->lock(); }
    } relock{this};
    return fn(static_cast<const unsigned char*>(key_));
  }

 private:
  explicit GuardedKey(unsigned char* key) : key_(key) {}
  void unlock() const;
  void lock() const;
  unsigned char* key_;
};

}  // namespace velnix::vault
