/*
 * Keeps the decrypted clients in memory and ties the salt, key and snapshot code together. open()
 * reads the salt, derives the key and decodes the snapshot, or starts empty when there is none.
 * The client and record methods then work on the shared State, and their changes reach the disk
 * only through save(). Each of them, like save(), holds the State's mutex until it returns, since
 * neither the maps nor the switching of key access tolerates overlapping calls.
 */
#include "velnix/vault.h"

#include <sodium.h>

#include <mutex>
#include <system_error>

#include "guarded_key.h"
#include "salt_file.h"
#include "snapshot_format.h"
#include "velnix/atomic_file.h"

namespace velnix::vault {

using format::ClientData;
using format::Contents;

struct Vault::State {
  State(std::filesystem::path path, GuardedKey k, std::uint64_t ops, std::uint64_t mem, Contents c)
      : snapshot_path(std::move(path)), key(std::move(k)), opslimit(ops), memlimit(mem), contents(std::move(c)) {}

  std::mutex mutex;
  std::filesystem::path snapshot_path;
  GuardedKey key;
  // Both limits must be the ones the key was derived with: save() writes them to the header, and
  // the next open() derives its key from there.
  std::uint64_t opslimit;
  std::uint64_t memlimit;
  Contents contents;

  // The caller must hold the mutex and may use the pointer only while it does. Null means there is
  // no such client.
  ClientData* find(std::string_view client) {
    auto it = contents.find(client);
    return it == contents.end() ? nullptr : &it->second;
  }
};

namespace {

Error missing_client(std::string_view client) {
  return make_error("vault client \"" + std::string(client) + "\" does not exist");
}

// Temporary files left by a save that was interrupted (crash, power loss).
void remove_stale_temp_files(const std::filesystem::path& snapshot) {
  std::error_code ec;
  std::string prefix = "." + snapshot.filename().string() + ".tmp-";
  std::filesystem::path dir = snapshot.parent_path().empty() ? "." : snapshot.parent_path();
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) std::filesystem::remove(it->path(), ec);
  }
}

}  // namespace

Result<std::unique_ptr<Vault>> Vault::open(const std::filesystem::path& snapshot_path,
                                           const std::filesystem::path& salt_path,
                                           std::string_view passphrase, const OpenOptions& options) {
  // Comes first because the salt's random bytes and the guarded memory depend on it. A repeated
  // call returns 1, which counts as success.
  if (sodium_init() < 0) return make_error("libsodium could not be initialised");
  auto salt = load_or_create_salt(salt_path);
  if (!salt) return make_error(salt.error());

  std::error_code ec;
  bool exists = std::filesystem::exists(snapshot_path, ec);
  if (ec) return make_error("cannot reach vault file " + snapshot_path.string() + ": " + ec.message());

  if (!exists) {
    // No snapshot is written until save(), and there is nothing yet to check the pass phrase
    // against, so whichever one is given here becomes the vault's.
    KdfLimits limits = options.kdf_limits_for_tests.value_or(
        KdfLimits{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE});
    auto key = GuardedKey::derive(passphrase, salt.value(), limits.opslimit, limits.memlimit);
    if (!key) return make_error(key.error());
    return std::unique_ptr<Vault>(new Vault(std::make_unique<State>(
        snapshot_path, std::move(key).value(), limits.opslimit, limits.memlimit, Contents{})));
  }

  auto file = read_whole_file(snapshot_path);
  if (!file) return make_error(file.error());
  std::size_t header_size = 0;
  // Parsed here for the limits, before a key exists, and again inside decode_snapshot(). Its range
  // check bounds the time and memory the derivation below can take.
  auto header = format::parse_header(file.value(), &header_size);
  if (!header) return make_error("vault file " + snapshot_path.string() + ": " + header.error());
  // The file's own limits, so snapshots stay readable when the defaults change.
  auto key = GuardedKey::derive(passphrase, salt.value(), header->opslimit, header->memlimit);
  if (!key) return make_error(key.error());
  auto contents = format::decode_snapshot(file.value(), key.value());
  if (!contents) return make_error("vault file " + snapshot_path.string() + ": " + contents.error());

  // Runs only once the snapshot has decoded, so an open() with a wrong pass phrase removes
  // nothing.
  remove_stale_temp_files(snapshot_path);
  return std::unique_ptr<Vault>(new Vault(std::make_unique<State>(
      snapshot_path, std::move(key).value(), header->opslimit, header->memlimit, std::move(contents).value())));
}

Vault::Vault(std::unique_ptr<State> state) : state_(std::move(state)) {}
Vault::~Vault() = default;

Status Vault::load_client(std::string_view client) {
  std::lock_guard lock(state_->mutex);
  if (!state_->find(client)) return missing_client(client);
  return Ok{};
}

Status Vault::create_client(std::string_view client) {
  std::lock_guard lock(state_->mutex);
  if (!state_->find(client)) state_->contents.emplace(std::string(client), ClientData{});
  return Ok{};
}

Result<std::optional<Bytes>> Vault::get_record(std::string_view client, std::string_view key) {
  std::lock_guard lock(state_->mutex);
  ClientData* data = state_->find(client);
  if (!data) return missing_client(client);
  auto it = data->records.find(key);
  if (it == data->records.end()) return std::optional<Bytes>();
  // Copied while the lock is held, so later saves do not change the caller's bytes. A stored empty
  // value gives a present, zero-length result, unlike an absent key.
  return std::optional<Bytes>(Bytes(it->second.begin(), it->second.end()));
}

Status Vault::save_record(std::string_view client, std::string_view key, const Bytes& value) {
  std::lock_guard lock(state_->mutex);
  ClientData* data = state_->find(client);
  if (!data) return missing_client(client);
  // Replacing a value releases the old buffer through the zeroing allocator, so its bytes are
  // wiped.
  data->records.insert_or_assign(std::string(key), SecureBytes(value.begin(), value.end()));
  return Ok{};
}

Status Vault::remove_record(std::string_view client, std::string_view key) {
  std::lock_guard lock(state_->mutex);
  ClientData* data = state_->find(client);
  if (!data) return missing_client(client);
  auto it = data->records.find(key);
  if (it != data->records.end()) data->records.erase(it);
  return Ok{};
}

Status Vault::save_secret(std::string_view client, std::string_view key, const Bytes& value) {
  std::lock_guard lock(state_->mutex);
  ClientData* data = state_->find(client);
  if (!data) return missing_client(client);
  // Secrets have their own map, so one key can name both a record and a secret, and get_record()
  // finds only the record.
  data->secrets.insert_or_assign(std::string(key), SecureBytes(value.begin(), value.end()));
  return Ok{};
}

Status Vault::execute_procedure(std::string_view, std::string_view) { return make_error("unsupported"); }

Status Vault::save() {
  std::lock_guard lock(state_->mutex);
  // Holding the lock through encryption and writing gives the file one consistent state and keeps
  // two saves from interleaving; other calls wait meanwhile.
  auto file = format::encode_snapshot(state_->contents, state_->key, format::preferred_cipher(),
                                      state_->opslimit, state_->memlimit);
  if (!file) return make_error(file.error());
  std::error_code ec;
  auto dir = state_->snapshot_path.parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  return write_file_atomically(state_->snapshot_path, file.value(), 0600);
}

std::string_view Vault::cipher_name() {
  return format::preferred_cipher() == format::Cipher::aegis256 ? "aegis256" : "xchacha20poly1305";
}

}  // namespace velnix::vault
