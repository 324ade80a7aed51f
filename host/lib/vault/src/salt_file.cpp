/*
 * Supplies the salt for key derivation, publishing a new file first when there is none. A missing
 * file leads through create_salt() and back to the read path, so the caller gets what is on disk
 * even when another process created it. A file that does not parse ends in an error and is left
 * untouched.
 */
#include "salt_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "velnix/atomic_file.h"

namespace velnix::vault {
namespace {

static_assert(sizeof(Salt) == crypto_pwhash_SALTBYTES);

Result<Salt> parse_salt(const std::vector<std::uint8_t>& text, const std::filesystem::path& path) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ')) --end;
  Salt salt{};
  std::size_t bin_len = 0;
  // Exactly 32 digits must remain after trimming, so an empty or shortened file fails before
  // decoding. With no ignore set and no end pointer, sodium_hex2bin also fails on any character
  // that is not a hex digit.
  if (end != 2 * salt.size() ||
      sodium_hex2bin(salt.data(), salt.size(), reinterpret_cast<const char*>(text.data()), end, nullptr,
                     &bin_len, nullptr) != 0 ||
      bin_len != salt.size())
    return make_error("salt file " + path.string() +
                      " is damaged; it is kept as it is because the vault cannot be opened without it");
  return salt;
}

// Publishes a new salt file without ever replacing one that another process created
// meanwhile: write a temporary file, then link() it into place, which fails if the name
// exists.
Result<bool> create_salt(const std::filesystem::path& path) {
  Salt salt;
  randombytes_buf(salt.data(), salt.size());
  char hex[2 * sizeof(Salt) + 1];
  sodium_bin2hex(hex, sizeof hex, salt.data(), salt.size());
  std::string text = std::string(hex) + "\n";

  std::error_code ec;
  std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path(), ec);
  // The temporary file shares the target's directory because link() cannot cross file systems.
  std::string tmp = (path.parent_path() / ("." + path.filename().string() + ".new-XXXXXX")).string();
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return make_error(describe_errno("cannot create salt file next to", path, errno));
  // The content is flushed before link() gives it the final name, so a crash cannot leave that
  // name on unwritten data.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!written) {
    ::unlink(name.data());
    return make_error(describe_errno("cannot write salt file", path, err));
  }
  int rc = ::link(name.data(), path.c_str());
  err = errno;
  ::unlink(name.data());
  if (rc != 0 && err != EEXIST) return make_error(describe_errno("cannot create salt file", path, err));
  // False means another process published its file first, which is not an error.
  return rc == 0;
}

}  // namespace

Result<Salt> load_or_create_salt(const std::filesystem::path& path) {
  // Normally the first pass creates the file and the second reads it. If it has vanished again by
  // then, the loop ends in the error below.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::error_code ec;
    bool exists = std::filesystem::exists(path, ec);
    if (ec) return make_error("cannot reach salt file " + path.string() + ": " + ec.message());
    if (exists) {
      auto text = read_whole_file(path);
      if (!text) return make_error(text.error());
      return parse_salt(text.value(), path);
    }
    auto created = create_salt(path);
    if (!created) return make_error(created.error());
    // Either ours or a concurrent creator's file is in place now: read it back.
  }
  return make_error("cannot create salt file " + path.string());
}

}  // namespace velnix::vault
