#pragma once
#include <string_view>

namespace velnix {

// Whether the shell may hand this address to the desktop's default handler:
// mailto:, tel:, http:// and https:// addresses only.
bool shell_may_open(std::string_view address);

}  // namespace velnix
