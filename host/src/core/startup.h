#pragma once
// Start-up steps that do not need a window.
#include <optional>
#include <string>

namespace velnix {

// Creates the app-local-data directory with missing parents (0777 before umask).
// Gives the failure text, or nothing on success.
std::optional<std::string> create_app_local_data_dir(const std::string& dir);

// Escapes a text as a JSON string literal, safe to place in a script.
std::string js_string_literal(const std::string& text);

}  // namespace velnix
