/*
 * Replaces files by writing a complete temporary sibling and renaming it over the target, and
 * reads whole files into memory. Writing, setting the mode, syncing and closing must all succeed
 * before the rename, so the target's name never leads to partial content. A guard object owns the
 * temporary file and cleans up on every early return until it is released after the rename.
 */
#include "velnix/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace velnix {

// The error number is a parameter, so building the text here cannot overwrite it before strerror()
// reads it.
std::string describe_errno(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

namespace {

// write() may take fewer bytes than asked: if 4 of 10 are written, the next call offers the
// remaining 6. On false, errno still holds the reason; empty data succeeds without a call.
bool write_all(int fd, std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Closes the descriptor and removes the temporary file unless released.
class TempFile {
 public:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int close_fd() {
    int rc = ::close(fd_);
    // Cleared even when close() fails, so the destructor never closes a number that may already
    // belong to another file.
    fd_ = -1;
    return rc;
  }
  // An empty path marks the file as released; after the rename the temporary name is no longer
  // ours to unlink.
  void keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

Status write_file_atomically(const std::filesystem::path& path,
                             std::span<const std::uint8_t> data, mode_t mode) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  // The same directory keeps the rename within one file system: "/a/b.conf" gives
  // "/a/.b.conf.tmp-XXXXXX". mkostemp() overwrites the X's in place, hence the writable,
  // NUL-terminated copy.
  std::string pattern = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return make_error(describe_errno("cannot write next to", path, errno));
  TempFile tmp(fd, name.data());

  if (!write_all(tmp.fd(), data)) return make_error(describe_errno("cannot write", tmp.path(), errno));
  // mkostemp() creates the file for its owner only, and fchmod() sets the exact bits regardless of
  // the umask.
  if (::fchmod(tmp.fd(), mode) != 0) return make_error(describe_errno("cannot chmod", tmp.path(), errno));
  if (::fsync(tmp.fd()) != 0) return make_error(describe_errno("cannot fsync", tmp.path(), errno));
  if (tmp.close_fd() != 0) return make_error(describe_errno("cannot close", tmp.path(), errno));
  if (::rename(tmp.path().c_str(), path.c_str()) != 0)
    return make_error(describe_errno("cannot replace", path, errno));
  tmp.keep();

  // The rename only survives a power loss once the directory entry is on disk.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Ok{};
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(describe_errno("cannot open", path, errno));
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close() may change errno.
      int err = errno;
      ::close(fd);
      return make_error(describe_errno("cannot read", path, err));
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

}  // namespace velnix
