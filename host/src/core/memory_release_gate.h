#pragma once
// Bounds how often the web process is asked to give memory back: a full collection stalls
// the page for tens of milliseconds, so the page's requests are honoured at most once per
// interval whatever it asks.
#include <chrono>
#include <optional>

namespace velnix {

class MemoryReleaseGate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit MemoryReleaseGate(Clock::duration min_interval) : min_interval_(min_interval) {}

  // True, and the release counted as started at `now`, when none started in the interval before.
  bool try_start(Clock::time_point now);
  // How long a refused request would have to wait.
  Clock::duration wait_left(Clock::time_point now) const;

 private:
  Clock::duration min_interval_;
  std::optional<Clock::time_point> last_;
};

}  // namespace velnix
