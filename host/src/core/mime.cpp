/*
 * Picks a MIME type by cutting the extension from the last path segment, lowercasing it and
 * scanning a fixed table, with a generic binary type as the fallback.
 */
#include "core/mime.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace velnix {

namespace {

// Scripts must carry a JavaScript type or the webview refuses to run them as modules.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  // Dropping the directories first keeps a dot in a folder name from counting: "/v1.2/readme" has
  // no extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A dot at position 0 starts the name itself, so ".json" gets the fallback too.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [known, type] : kTypes) {
    // The returned view points at a string literal, so it outlives the local string.
    if (known == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace velnix
