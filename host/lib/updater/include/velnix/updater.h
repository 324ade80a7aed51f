// Self-updater: fetch the update manifest, download the release for this platform, verify
// its minisign signature and replace the installed executable atomically.
//
// Manifest (JSON): {"version","notes","pub_date","platforms":{"<target>":{"signature","url"}}}
// where "signature" is the Base64 of the release's .minisig file text.
//
// Nothing unverified is ever written to the install target. Calls block (use a worker
// thread); one Updater may be used from one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velnix/result.h"

namespace velnix::updater {

using Bytes = std::vector<std::uint8_t>;

struct Config {
  std::string endpoint;    // manifest URL (http or https)
  std::string public_key;  // Base64 of a minisign public-key file, its key line, or its text
  std::string target = "linux-x86_64";  // key in the manifest's "platforms"
  std::chrono::milliseconds timeout{30000};        // per request, connect included
  std::uint64_t max_download_bytes = 512ull << 20;  // larger releases are refused
};

// What check() offers. The first four fields are what the UI layer receives.
struct Release {
  std::string version;
  std::string current_version;
  std::string date;   // "pub_date" of the manifest, may be empty
  std::string notes;  // may be empty
  std::string url;
  std::string signature;  // Base64 of the .minisig text, as in the manifest
};

struct DownloadCallbacks {
  std::function<void(std::optional<std::uint64_t> content_length)> on_started;
  std::function<void(std::size_t chunk_length)> on_progress;
  std::function<void()> on_finished;
};

class Updater {
 public:
  explicit Updater(Config config);

  // The release offered by the manifest when its version is newer than current_version,
  // nothing when not; an error for network, HTTP, JSON or version failures.
  Result<std::optional<Release>> check(std::string_view current_version) const;

  // Downloads the release and verifies its signature against the configured key. Returns
  // the verified bytes; an error (and no bytes) for a missing/malformed/wrong signature.
  Result<Bytes> download(const Release& release, const DownloadCallbacks& callbacks) const;

  // download() then install_file() over target_path.
  Status download_and_install(const Release& release, const DownloadCallbacks& callbacks,
                              const std::filesystem::path& target_path) const;

 private:
  Config config_;
};

// Writes data next to target_path, fsyncs it, gives it the target's permission bits and
// renames it over the target. Error when the target is missing or its directory is not
// writable; the target is then left untouched.
Status install_file(const Bytes& data, const std::filesystem::path& target_path);

// Whether install_file() can replace `executable` for this user: false when its directory
// is not writable, and for the system tree the package manager owns (/usr except
// /usr/local), where a file replaced behind its back would be overwritten or reported
// as damaged by the next package operation. There the release is fetched by hand.
bool is_user_replaceable(const std::filesystem::path& executable);

// Semantic version order (an optional leading "v", pre-release parts ordered as in
// SemVer 2.0, build metadata ignored). Nothing when either text is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace velnix::updater
