#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace velnix::platform {

// Shows `count` on the launcher icon; nothing clears it. Gives the error text on failure.
std::optional<std::string> set_badge_count(std::optional<std::int64_t> count);

}  // namespace velnix::platform
