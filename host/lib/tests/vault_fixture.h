// Shared set-up of the vault tests: the helper tool, a pass phrase and cheap Argon2 limits.
#pragma once

#include <sodium.h>

#include <string>

#include "velnix/vault.h"

namespace velnix::testing {

inline const std::string kVaultTool = VELNIX_VAULT_TOOL;
inline const std::string kVaultPass = "0123456789abcdefghij";

/// Open options with the cheapest Argon2 limits, so tests don't pay the production cost.
inline vault::OpenOptions fast_kdf() {
  vault::OpenOptions o;
  o.kdf_limits_for_tests = vault::KdfLimits{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  return o;
}

inline vault::Bytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace velnix::testing
