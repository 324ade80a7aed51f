/*
 * Serves the vault commands: opens snapshot files in the background and gives the page integer
 * handles to them. A path is unknown, opening with its waiting replies in opening_, or open with a
 * handle in handle_by_path_. Most other commands find the vault with snapshot() and run on it
 * directly, while saving goes to the background. The maps are touched only by handlers and
 * completion lambdas, not by the workers.
 */
#include "app/vault_service.h"

#include <filesystem>
#include <stdexcept>

#include "core/base_commands.h"
#include "platform/event_loop.h"
#include "velnix/vault.h"

namespace velnix {

namespace {

// Throws on a missing or malformed argument instead of replying, as snapshot() does for an unknown
// handle.
vault::Bytes bytes_arg(const Json& args, const char* name) {
  auto decoded = from_base64(args.at(name).get<std::string>());
  if (!decoded) throw std::runtime_error(std::string("invalid base64 in ") + name);
  return vault::Bytes(decoded->begin(), decoded->end());
}

void answer(const Responder& reply, const Status& status) {
  if (status) reply.resolve(nullptr);
  else reply.reject(status.error());
}

}  // namespace

VaultService::VaultService(std::string salt_path, std::string default_dir, std::string passphrase)
    : salt_path_(std::move(salt_path)), default_dir_(std::move(default_dir)), passphrase_(std::move(passphrase)) {}

VaultService::~VaultService() = default;

// The result is the key of the path maps, so different spellings must meet: with default_dir_
// "/data", both "a/../vault.hold" and "/data/vault.hold" give "/data/vault.hold". This works on
// the text alone and follows no symbolic links.
std::string VaultService::resolve_path(const std::string& path) const {
  std::filesystem::path p(path);
  if (p.is_relative()) p = std::filesystem::path(default_dir_) / p;
  return p.lexically_normal().string();
}

// Returns a shared pointer, so a background save can keep the vault alive by itself.
std::shared_ptr<vault::Vault> VaultService::snapshot(const Json& args) const {
  const int handle = args.at("snapshot").get<int>();
  const auto it = by_handle_.find(handle);
  if (it == by_handle_.end()) throw std::runtime_error("unknown vault snapshot: " + std::to_string(handle));
  return it->second;
}

void VaultService::initialize(const Json& args, const Responder& reply) {
  const std::string path = resolve_path(args.at("path").get<std::string>());
  // A snapshot that is already open is answered with its existing handle, not opened a second
  // time.
  if (const auto it = handle_by_path_.find(path); it != handle_by_path_.end()) {
    reply.resolve(it->second);
    return;
  }
  // A request for a snapshot still opening (asked before, or opened in advance) waits for it.
  const bool already_opening = opening_.count(path) > 0;
  // The test above has to come first, because this [] creates the very entry it looks for.
  opening_[path].push_back(reply);
  if (!already_opening) start_opening(path);
}

void VaultService::open_in_advance(const std::string& path) {
  const std::string resolved = resolve_path(path);
  if (handle_by_path_.count(resolved) > 0 || opening_.count(resolved) > 0) return;
  // The empty entry marks the path as opening, so a request from the page joins it.
  opening_[resolved];  // nobody waits yet
  start_opening(resolved);
}

// The caller must have made the entry in opening_ first. Replies added to it while the worker runs
// are answered together.
void VaultService::start_opening(const std::string& path) {
  platform::run_in_background(
      [path, salt = salt_path_, passphrase = passphrase_] { return vault::Vault::open(path, salt, passphrase); },
      [this, path](Result<std::unique_ptr<vault::Vault>> opened) {
        // Taken out before any reply, so that after a failure a new request for the path starts a
        // new opening.
        auto waiting = std::move(opening_[path]);
        opening_.erase(path);
        // A failure nobody waited for is not kept: the page's own request tries again.
        if (!opened) {
          for (const auto& r : waiting) r.reject(opened.error());
          return;
        }
        const int handle = next_handle_++;
        // Both maps are filled before the replies go out, so a handle works as soon as the page
        // has it.
        by_handle_[handle] = std::shared_ptr<vault::Vault>(std::move(opened).value());
        handle_by_path_[path] = handle;
        for (const auto& r : waiting) r.resolve(handle);
      });
}

void VaultService::add_commands(Dispatcher& d) {
  d.add("vault.initialize", [this](const Json& args, const Responder& r) { initialize(args, r); });
  d.add("vault.load_client", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->load_client(args.at("name").get<std::string>()));
  });
  d.add("vault.create_client", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->create_client(args.at("name").get<std::string>()));
  });
  d.add("vault.get_record", [this](const Json& args, const Responder& r) {
    auto record = snapshot(args)->get_record(args.at("client").get<std::string>(), args.at("key").get<std::string>());
    if (!record) return r.reject(record.error());
    // A record that does not exist is answered with null, not with an error.
    if (!record.value()) return r.resolve(nullptr);
    const auto& bytes = *record.value();
    r.resolve(to_base64(std::string(bytes.begin(), bytes.end())));
  });
  d.add("vault.save_record", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->save_record(args.at("client").get<std::string>(), args.at("key").get<std::string>(),
                                          bytes_arg(args, "value")));
  });
  d.add("vault.remove_record", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->remove_record(args.at("client").get<std::string>(), args.at("key").get<std::string>()));
  });
  d.add("vault.save_secret", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->save_secret(args.at("client").get<std::string>(), args.at("key").get<std::string>(),
                                          bytes_arg(args, "value")));
  });
  d.add("vault.execute", [this](const Json& args, const Responder& r) {
    answer(r, snapshot(args)->execute_procedure(args.value("client", std::string()),
                                                args.value("procedure", std::string())));
  });
  // Writing fsyncs file and directory: keep it off the main thread.
  d.add("vault.save", [this](const Json& args, const Responder& r) {
    // Looked up here and not in the worker, which must not read by_handle_. An unknown handle
    // therefore fails before any work is started.
    auto vault = snapshot(args);
    platform::run_in_background([vault] { return vault->save(); }, [r](Status status) { answer(r, status); });
  });
}

}  // namespace velnix
