#include "core/startup.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace velnix {

std::optional<std::string> create_app_local_data_dir(const std::string& dir) {
  if (dir.empty()) return std::string("could not resolve app local data path");
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error || !std::filesystem::is_directory(dir, error)) {
    return "could not create app local data directory: " + (error ? error.message() : std::string("not a directory"));
  }
  return std::nullopt;
}

std::string js_string_literal(const std::string& text) {
  // dump() escapes quotes and control characters; the two line separators and "</" are
  // escaped too so the literal stays inert inside any script context.
  std::string json = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 3, "\xE2\x80\xA8") == 0) { out += "\\u2028"; i += 2; continue; }
    if (json.compare(i, 3, "\xE2\x80\xA9") == 0) { out += "\\u2029"; i += 2; continue; }
    if (json[i] == '<') { out += "\\u003c"; continue; }
    out += json[i];
  }
  return out;
}

}  // namespace velnix
