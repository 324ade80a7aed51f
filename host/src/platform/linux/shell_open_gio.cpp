#include <gio/gio.h>

#include "platform/shell_open.h"

namespace velnix::platform {

std::optional<std::string> open_with_default_handler(const std::string& address) {
  GError* error = nullptr;
  // The address travels as one URI argument; no command line is ever built from it.
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "no application can open this address";
  g_clear_error(&error);
  return text;
}

}  // namespace velnix::platform
