// Crash-safe file replacement: after a crash the path holds either the old or the new
// content, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

#include "velnix/result.h"

namespace velnix {

// Writes data to a temporary file in the same directory, fsyncs it, sets its permission
// bits to mode, renames it over path and fsyncs the directory. The temporary file is
// removed on failure.
Status write_file_atomically(const std::filesystem::path& path,
                             std::span<const std::uint8_t> data, mode_t mode);

// Whole file content; error text carries the path and the OS reason.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// "<what> <path>: <strerror(err)>"
std::string describe_errno(std::string_view what, const std::filesystem::path& path, int err);

}  // namespace velnix
