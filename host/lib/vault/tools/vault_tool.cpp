// Reads and writes one vault file from the command line (used by the tests to cross
// process boundaries).
//
//   velnix-vault-tool [--fast-kdf] SNAPSHOT SALT PASSPHRASE get CLIENT KEY
//   velnix-vault-tool [--fast-kdf] SNAPSHOT SALT PASSPHRASE put CLIENT KEY VALUE
//   velnix-vault-tool [--fast-kdf] SNAPSHOT SALT PASSPHRASE remove CLIENT KEY
//   velnix-vault-tool [--fast-kdf] SNAPSHOT SALT PASSPHRASE churn CLIENT KEY LEN_A LEN_B
//
// get prints the value; exit status 0 ok, 1 error, 3 no such record. churn saves LEN_A
// bytes of 'a' and LEN_B bytes of 'b' in turn until killed (prints "ready" after the
// first save).
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "velnix/vault.h"

namespace {

int fail(const std::string& message) {
  std::cerr << "velnix-vault-tool: " << message << "\n";
  return 1;
}

velnix::vault::Bytes bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  velnix::vault::OpenOptions options;
  if (!args.empty() && args[0] == "--fast-kdf") {
    options.kdf_limits_for_tests = velnix::vault::KdfLimits{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
    args.erase(args.begin());
  }
  if (args.size() < 6) return fail("usage: [--fast-kdf] SNAPSHOT SALT PASSPHRASE get|put|remove|churn CLIENT KEY ...");
  auto opened = velnix::vault::Vault::open(args[0], args[1], args[2], options);
  if (!opened) return fail(opened.error());
  auto& vault = *opened.value();
  const std::string& command = args[3];
  const std::string& client = args[4];
  const std::string& key = args[5];

  if (command == "get") {
    auto loaded = vault.load_client(client);
    if (!loaded) return fail(loaded.error());
    auto value = vault.get_record(client, key);
    if (!value) return fail(value.error());
    if (!value.value()) return 3;
    std::fwrite(value.value()->data(), 1, value.value()->size(), stdout);
    return 0;
  }
  (void)vault.create_client(client);
  if (command == "put" && args.size() == 7) {
    auto saved = vault.save_record(client, key, bytes_of(args[6]));
    if (saved) saved = vault.save();
    return saved ? 0 : fail(saved.error());
  }
  if (command == "remove") {
    auto removed = vault.remove_record(client, key);
    if (removed) removed = vault.save();
    return removed ? 0 : fail(removed.error());
  }
  if (command == "churn" && args.size() == 8) {
    const velnix::vault::Bytes values[2] = {velnix::vault::Bytes(std::stoul(args[6]), 'a'),
                                            velnix::vault::Bytes(std::stoul(args[7]), 'b')};
    for (unsigned long i = 0;; ++i) {
      auto saved = vault.save_record(client, key, values[i % 2]);
      if (saved) saved = vault.save();
      if (!saved) return fail(saved.error());
      if (i == 0) {
        std::puts("ready");
        std::fflush(stdout);
      }
    }
  }
  return fail("unknown command " + command);
}
