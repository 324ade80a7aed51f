#pragma once
// vault.* commands over encrypted snapshots. The pass phrase is a build setting and never
// reaches the page; opening (Argon2) runs on a worker thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatcher.h"

namespace velnix::vault {
class Vault;
}

namespace velnix {

class VaultService {
 public:
  VaultService(std::string salt_path, std::string default_dir, std::string passphrase);
  ~VaultService();
  void add_commands(Dispatcher& dispatcher);
  // Starts opening the snapshot at `path` before the page asks for it: the key derivation
  // (Argon2) then runs while the page loads instead of holding back its first view.
  void open_in_advance(const std::string& path);

 private:
  void initialize(const Json& args, const Responder& reply);
  void start_opening(const std::string& path);
  std::shared_ptr<vault::Vault> snapshot(const Json& args) const;
  std::string resolve_path(const std::string& path) const;

  std::string salt_path_;
  std::string default_dir_;
  std::string passphrase_;
  int next_handle_ = 1;
  std::map<int, std::shared_ptr<vault::Vault>> by_handle_;
  std::map<std::string, int> handle_by_path_;
  // Page requests waiting for a snapshot that is being opened.
  std::map<std::string, std::vector<Responder>> opening_;
};

}  // namespace velnix
