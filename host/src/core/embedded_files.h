#pragma once
// The UI files carried inside the executable, Brotli-compressed by the build.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velnix {

struct EmbeddedFile {
  const char* path;  // "/index.html"
  const char* mime_type;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // once decompressed
};

struct EmbeddedFileTable {
  const EmbeddedFile* files;
  std::size_t count;
};

struct ServedFile {
  std::string mime_type;
  std::string body;
};

class EmbeddedFiles {
 public:
  explicit EmbeddedFiles(EmbeddedFileTable table);

  // Looks up a request path ("/" means the root document). Missing or undecodable
  // files give nothing, which the caller answers with 404.
  std::optional<ServedFile> open(std::string_view request_path) const;
  const EmbeddedFile* find(std::string_view request_path) const;
  std::size_t size() const { return by_path_.size(); }

 private:
  std::unordered_map<std::string_view, const EmbeddedFile*> by_path_;
};

// Decompresses one entry; nothing when the bytes are not the Brotli stream of `size` bytes.
std::optional<std::string> decompress(const EmbeddedFile& file);

}  // namespace velnix
