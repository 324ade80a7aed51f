// The vault's salt file: 16 random bytes as 32 hexadecimal digits and a newline.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "velnix/result.h"

namespace velnix::vault {

using Salt = std::array<std::uint8_t, 16>;

// Reads the salt, creating the file with fresh random bytes when it does not exist. A
// file that exists but does not hold a salt is an error: replacing it would make the
// vault unreadable.
Result<Salt> load_or_create_salt(const std::filesystem::path& path);

}  // namespace velnix::vault
