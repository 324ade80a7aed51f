/*
 * Joins GLib's per-user base directories with the bundle identifier and resolves the running
 * binary's path; it creates no directories.
 */
#include <glib.h>

#include <filesystem>
#include <system_error>

#include "core/identity.h"
#include "platform/dirs.h"

namespace velnix::platform {

std::optional<std::string> app_data_dir() {
  // Honours XDG_DATA_HOME; falls back to ~/.local/share.
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return std::nullopt;
  return (std::filesystem::path(base) / identity::kIdentifier).string();
}

// Linux keeps both in the same place.
std::optional<std::string> app_local_data_dir() { return app_data_dir(); }

// Follows XDG_CACHE_HOME, else ~/.cache.
std::string app_cache_dir() {
  return (std::filesystem::path(g_get_user_cache_dir()) / identity::kIdentifier).string();
}

std::string executable_path() {
  std::error_code error;
  // The error_code overload does not throw on a failed read; the caller gets an empty string
  // instead.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace velnix::platform
