// Wall clock of the instance. Tests move it forward through the control interface to
// expire tokens and codes without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace velnix::dev {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  TimePoint now() const;
  /// A timestamp for a new record: never equal to or before the previous one, so that
  /// records created in the same millisecond still sort in creation order.
  TimePoint next_stamp();
  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds offset() const { return std::chrono::milliseconds(offset_ms_.load()); }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
  std::atomic<std::int64_t> last_stamp_ms_{0};
};

/// "2026-01-02T03:04:05.678Z": UTC, millisecond precision, so text order is time order.
std::string iso8601(TimePoint t);
std::int64_t unix_seconds(TimePoint t);
std::int64_t unix_millis(TimePoint t);
TimePoint from_millis(std::int64_t ms);

}  // namespace velnix::dev
