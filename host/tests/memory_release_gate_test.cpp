/*
 * Drives MemoryReleaseGate with made-up time points instead of the real clock, so intervals of
 * many seconds are checked without waiting. One test replays request sequences, the other reads
 * the remaining wait.
 */
#include "core/memory_release_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace velnix {
namespace {

using std::chrono::seconds;
using Clock = MemoryReleaseGate::Clock;

// The two vectors run in parallel: started[i] is the answer expected for requests_at_s[i], so they
// need equal lengths.
struct Case {
  const char* name;
  std::vector<int> requests_at_s;
  std::vector<bool> started;
};

TEST(MemoryReleaseGate, StartsAtMostOncePerInterval) {
  // The interval counts from the last start, not the last request: with {0, 10, 20, 30} the last
  // one is 30 - 0 = 30 seconds on and starts.
  const std::vector<Case> cases = {
      {"first request starts", {0}, {true}},
      {"a second one inside the interval is refused", {0, 10}, {true, false}},
      {"refused requests do not push the next start back", {0, 10, 20, 30}, {true, false, false, true}},
      {"exactly one interval later starts", {0, 30, 60}, {true, true, true}},
      {"a burst starts once", {100, 100, 101, 129}, {true, false, false, false}},
      {"long quiet, then again", {0, 500, 510, 531}, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    MemoryReleaseGate gate(seconds(30));
    const auto origin = Clock::time_point() + seconds(1000);
    for (std::size_t i = 0; i < c.requests_at_s.size(); ++i) {
      EXPECT_EQ(gate.try_start(origin + seconds(c.requests_at_s[i])), c.started[i]) << c.name << ", request " << i;
    }
  }
}

TEST(MemoryReleaseGate, TellsTheWaitLeft) {
  MemoryReleaseGate gate(seconds(30));
  const auto t0 = Clock::time_point() + seconds(1000);
  EXPECT_EQ(gate.wait_left(t0), Clock::duration::zero());
  ASSERT_TRUE(gate.try_start(t0));
  EXPECT_EQ(gate.wait_left(t0 + seconds(12)), seconds(18));
  // After 45 of 30 seconds the wait is zero, not -15.
  EXPECT_EQ(gate.wait_left(t0 + seconds(45)), Clock::duration::zero());
}

}  // namespace
}  // namespace velnix
