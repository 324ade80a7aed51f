// One HTTP(S) GET through libcurl with bounds on time and size.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velnix/result.h"

namespace velnix::updater {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{30000};
  // Whole request; zero means none (downloads rely on the stall bound instead).
  std::chrono::milliseconds total_timeout{0};
  // A transfer that moves no byte for this long is aborted.
  std::chrono::milliseconds stall_timeout{30000};
  std::uint64_t max_bytes = 1 << 20;
};

struct HttpHooks {
  // Once, before the first chunk (or at the end for an empty body); nothing when the
  // server did not announce a length.
  std::function<void(std::optional<std::uint64_t>)> on_started;
  std::function<void(std::size_t)> on_chunk;
};

// The body of a 2xx answer; an error for transport failures, other statuses, or a body
// above max_bytes.
Result<std::vector<std::uint8_t>> http_get(const std::string& url, const HttpLimits& limits,
                                           const HttpHooks& hooks = {});

}  // namespace velnix::updater
