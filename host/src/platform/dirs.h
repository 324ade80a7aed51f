#pragma once
// Per-user directories named after the bundle identifier.
#include <optional>
#include <string>

namespace velnix::platform {

// Nothing when the user's data directory cannot be determined.
std::optional<std::string> app_data_dir();
std::optional<std::string> app_local_data_dir();
std::string app_cache_dir();
// Path of the running executable.
std::string executable_path();

}  // namespace velnix::platform
