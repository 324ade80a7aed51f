/*
 * Carries an update from manifest to installed file. check turns a newer manifest entry into a
 * Release, download fetches that release into memory and returns its bytes only after the
 * signature has matched, and download_and_install passes them on to install_file. The methods
 * share only the configuration, which they read and do not change. install_file checks no
 * signature itself, so whoever calls it directly must pass bytes that are already verified.
 */
#include "velnix/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "http_get.h"
#include "velnix/atomic_file.h"
#include "velnix/minisign.h"

namespace velnix::updater {
namespace {

// A missing field and one of another type give the same result, so a number where text belongs
// counts as absent.
std::optional<std::string> string_field(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Updater::Updater(Config config) : config_(std::move(config)) {}

Result<std::optional<Release>> Updater::check(std::string_view current_version) const {
  // Comparing the text with itself is a validity test: it gives nothing only when the text does
  // not parse. Doing it first avoids a pointless request.
  if (!compare_versions(current_version, current_version))
    return make_error("current version \"" + std::string(current_version) + "\" is not a version");
  // max_bytes keeps its default of 1 << 20, so a manifest above 1048576 bytes is refused.
  HttpLimits limits;
  limits.connect_timeout = config_.timeout;
  limits.total_timeout = config_.timeout;
  limits.stall_timeout = config_.timeout;
  auto body = http_get(config_.endpoint, limits);
  if (!body) return make_error(body.error());

  // The last argument turns exceptions off; a syntax error yields a discarded value, tested next.
  auto manifest = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return make_error("update manifest is not a JSON object");
  auto version = string_field(manifest, "version");
  if (!version) return make_error("update manifest has no version");
  auto order = compare_versions(*version, current_version);
  if (!order) return make_error("update manifest version \"" + *version + "\" is not a version");
  // An equal or older version is a success without a release. It is decided before the platforms
  // are read, so an up-to-date program gets no error when its target is not listed.
  if (*order <= 0) return std::optional<Release>();

  auto platforms = manifest.find("platforms");
  // The order matters: contains must come before operator[], which would insert a null entry for
  // an absent key.
  if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(config_.target) ||
      !(*platforms)[config_.target].is_object())
    return make_error("update manifest has no release for " + config_.target);
  const auto& platform = (*platforms)[config_.target];
  auto url = string_field(platform, "url");
  auto signature = string_field(platform, "signature");
  if (!url || url->empty()) return make_error("update manifest has no url for " + config_.target);
  if (!signature || signature->empty()) return make_error("update manifest has no signature for " + config_.target);

  Release release;
  release.version = *version;
  release.current_version = std::string(current_version);
  release.date = string_field(manifest, "pub_date").value_or("");
  release.notes = string_field(manifest, "notes").value_or("");
  release.url = *url;
  release.signature = *signature;
  return std::optional<Release>(std::move(release));
}

Result<Bytes> Updater::download(const Release& release, const DownloadCallbacks& callbacks) const {
  // Key and signature are checked before any byte is fetched.
  auto key = minisign::parse_public_key(config_.public_key);
  if (!key) return make_error("updater public key: " + key.error());
  if (release.signature.empty()) return make_error("release has no signature");
  auto signature = minisign::parse_signature(release.signature);
  if (!signature) return make_error("release signature: " + signature.error());

  // total_timeout stays zero, so a large release may take as long as it needs while bytes keep
  // arriving.
  HttpLimits limits;
  limits.connect_timeout = config_.timeout;
  limits.stall_timeout = config_.timeout;
  limits.max_bytes = config_.max_download_bytes;
  HttpHooks hooks{callbacks.on_started, callbacks.on_progress};
  auto data = http_get(release.url, limits, hooks);
  if (!data) return make_error(data.error());
  // Marks the end of the transfer, not acceptance: the release can still be refused below.
  if (callbacks.on_finished) callbacks.on_finished();

  auto verified = minisign::verify(key.value(), signature.value(), data.value());
  if (!verified) return make_error("release refused: " + verified.error());
  return data;
}

Status Updater::download_and_install(const Release& release, const DownloadCallbacks& callbacks,
                                     const std::filesystem::path& target_path) const {
  auto data = download(release, callbacks);
  if (!data) return make_error(data.error());
  return install_file(data.value(), target_path);
}

Status install_file(const Bytes& data, const std::filesystem::path& target_path) {
  // stat follows symbolic links, so the file type and mode are those of the file a link leads to.
  struct stat st{};
  if (::stat(target_path.c_str(), &st) != 0) return make_error(describe_errno("cannot install over", target_path, errno));
  if (!S_ISREG(st.st_mode)) return make_error("cannot install over " + target_path.string() + ": not a regular file");
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755 becomes
  // 0755.
  return write_file_atomically(target_path, data, st.st_mode & 07777);
}

bool is_user_replaceable(const std::filesystem::path& executable) {
  std::error_code error;
  // Links are resolved first, so a link in a home directory that leads into /usr/bin is judged by
  // its real place.
  const auto path = std::filesystem::weakly_canonical(executable, error);
  if (error || !std::filesystem::is_regular_file(path, error)) return false;
  const std::string text = path.string();
  // rfind with position 0 tests for a prefix. /usr/bin/app is refused, while /usr/local/bin/app
  // goes on to the directory check.
  const bool package_tree = text.rfind("/usr/", 0) == 0 && text.rfind("/usr/local/", 0) != 0;
  if (package_tree) return false;
  // The install renames a new file into place: that needs the directory, not the file.
  return ::access(path.parent_path().c_str(), W_OK) == 0;
}

}  // namespace velnix::updater
