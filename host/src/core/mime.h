#pragma once
#include <string_view>

namespace velnix {

// MIME type served for a file, chosen by its extension (case-insensitive).
// Unknown extensions are served as application/octet-stream.
std::string_view mime_type_for(std::string_view path);

}  // namespace velnix
