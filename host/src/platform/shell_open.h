#pragma once
#include <optional>
#include <string>

namespace velnix::platform {

// Hands the address to the desktop's default handler (no shell involved).
// Gives the error text on failure.
std::optional<std::string> open_with_default_handler(const std::string& address);

}  // namespace velnix::platform
