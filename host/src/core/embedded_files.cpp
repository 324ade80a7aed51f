/*
 * Indexes a build-time table by path and decompresses an entry each time it is opened. The index
 * holds views and pointers into the table, so the table's storage must outlive it.
 */
#include "core/embedded_files.h"

#include <brotli/decode.h>

namespace velnix {

EmbeddedFiles::EmbeddedFiles(EmbeddedFileTable table) {
  // When a path occurs twice, emplace keeps the first entry.
  for (std::size_t i = 0; i < table.count; ++i) by_path_.emplace(table.files[i].path, &table.files[i]);
}

const EmbeddedFile* EmbeddedFiles::find(std::string_view request_path) const {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  const auto it = by_path_.find(request_path);
  return it == by_path_.end() ? nullptr : it->second;
}

std::optional<ServedFile> EmbeddedFiles::open(std::string_view request_path) const {
  const EmbeddedFile* file = find(request_path);
  if (!file) return std::nullopt;
  auto body = decompress(*file);
  if (!body) return std::nullopt;
  return ServedFile{file->mime_type, std::move(*body)};
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  // Passes the buffer's capacity in and brings the written length back; a shorter stream still
  // decodes successfully, hence the size comparison below.
  std::size_t decoded = file.size;
  const auto result = BrotliDecoderDecompress(file.compressed_size, file.compressed, &decoded,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) return std::nullopt;
  return out;
}

}  // namespace velnix
