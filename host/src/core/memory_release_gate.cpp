/*
 * Holds back a start until the interval since the last accepted one has passed; refused attempts
 * leave that time unchanged.
 */
#include "core/memory_release_gate.h"

namespace velnix {

MemoryReleaseGate::Clock::duration MemoryReleaseGate::wait_left(Clock::time_point now) const {
  if (!last_) return Clock::duration::zero();
  const auto next = *last_ + min_interval_;
  return next > now ? next - now : Clock::duration::zero();
}

bool MemoryReleaseGate::try_start(Clock::time_point now) {
  if (wait_left(now) > Clock::duration::zero()) return false;
  last_ = now;
  return true;
}

}  // namespace velnix
