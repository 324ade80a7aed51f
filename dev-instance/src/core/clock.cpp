/*
 * Derives the instance's time by adding an adjustable offset to the system clock, and converts
 * time points to and from Unix counts and text. Both counters are atomics, so threads can read,
 * stamp and advance without a lock.
 */
#include "core/clock.h"

#include <cstdio>
#include <ctime>

namespace velnix::dev {

TimePoint Clock::now() const {
  return std::chrono::system_clock::now() + std::chrono::milliseconds(offset_ms_.load());
}

TimePoint Clock::next_stamp() {
  std::int64_t want = unix_millis(now());
  std::int64_t last = last_stamp_ms_.load();
  while (true) {
    // With last and want both at 1000 the stamp is 1001. A failed exchange reloads last with the
    // stored value, so the next round works out a fresh candidate.
    std::int64_t next = want > last ? want : last + 1;
    if (last_stamp_ms_.compare_exchange_weak(last, next)) return from_millis(next);
  }
}

void Clock::advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

std::int64_t unix_millis(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::int64_t unix_seconds(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

TimePoint from_millis(std::int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }

std::string iso8601(TimePoint t) {
  std::int64_t ms = unix_millis(t);
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

}  // namespace velnix::dev
