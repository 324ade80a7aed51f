#pragma once
// Command handlers that need no window: application information and opening addresses.
#include <functional>
#include <optional>
#include <string>

#include "core/dispatcher.h"

namespace velnix {

// Returns the error text, or nothing once the address was handed over.
using AddressOpener = std::function<std::optional<std::string>(const std::string& address)>;

void add_app_commands(Dispatcher& dispatcher);
// shell.open {path, with?}: only addresses the shell rule allows, always with the default handler.
void add_shell_commands(Dispatcher& dispatcher, AddressOpener open);

// Base64 of byte records as the page exchanges them.
std::string to_base64(const std::string& bytes);
std::optional<std::string> from_base64(const std::string& text);

}  // namespace velnix
