/*
 * Creates, protects and frees the 32-byte key. Both factories fill freshly allocated guarded
 * memory, which starts out writable, and then close it to all access, so use() is the only way to
 * read the key afterwards.
 */
#include "guarded_key.h"

#include <sodium.h>

#include <cstring>

namespace velnix::vault {

namespace {
unsigned char* allocate_key() {
  return static_cast<unsigned char*>(sodium_malloc(GuardedKey::kBytes));
}
}  // namespace

Result<GuardedKey> GuardedKey::derive(std::string_view passphrase, std::span<const std::uint8_t> salt,
                                      unsigned long long opslimit, std::size_t memlimit) {
  if (salt.size() != crypto_pwhash_SALTBYTES) return make_error("salt has the wrong length");
  unsigned char* key = allocate_key();
  if (key == nullptr) return make_error("out of memory for the vault key");
  // Owning the memory before the derivation lets the destructor free it on the error return below.
  GuardedKey guarded(key);
  if (crypto_pwhash(key, kBytes, passphrase.data(), passphrase.size(), salt.data(), opslimit, memlimit,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    return make_error("key derivation failed (out of memory?)");
  guarded.lock();
  return guarded;
}

Result<GuardedKey> GuardedKey::from_bytes(std::span<const std::uint8_t, kBytes> bytes) {
  unsigned char* key = allocate_key();
  if (key == nullptr) return make_error("out of memory for the vault key");
  std::memcpy(key, bytes.data(), kBytes);
  GuardedKey guarded(key);
  guarded.lock();
  return guarded;
}

GuardedKey::~GuardedKey() {
  if (key_ != nullptr) sodium_free(key_);  // wipes before releasing
}

// Protection covers the whole allocation and is not counted: of two overlapping use() calls, the
// first to finish would close the key for the other.
void GuardedKey::unlock() const { sodium_mprotect_readonly(key_); }
void GuardedKey::lock() const { sodium_mprotect_noaccess(key_); }

}  // namespace velnix::vault
