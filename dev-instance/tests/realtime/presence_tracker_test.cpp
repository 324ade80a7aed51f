/*
 * Checks how connections, the away flag and heartbeats combine into one status per user. Times are
 * passed in by hand, so no test waits or reads a clock. Calls that may change a status return the
 * new one only if it really changed and nullopt otherwise, and most checks rest on that result.
 */
#include "realtime/presence_tracker.h"

#include <gtest/gtest.h>

namespace velnix::dev::realtime {
namespace {

using namespace std::chrono_literals;
using Status = PresenceStatus;

class PresenceTrackerTest : public ::testing::Test {
 protected:
  PresenceTracker tracker{300s};
  PresenceTracker::TimePoint t0 = PresenceTracker::TimePoint(1'700'000'000s);
};

TEST_F(PresenceTrackerTest, OnlineWhileAnyConnectionLives) {
  EXPECT_EQ(tracker.connected("u", t0), Status::online);
  EXPECT_EQ(tracker.connected("u", t0), std::nullopt);
  // Two connections were opened, so this close leaves one and changes nothing; only the second
  // close turns the user offline.
  EXPECT_EQ(tracker.disconnected("u", t0), std::nullopt);
  EXPECT_EQ(tracker.connected_users(), std::vector<std::string>{"u"});
  EXPECT_EQ(tracker.disconnected("u", t0), Status::offline);
  EXPECT_TRUE(tracker.connected_users().empty());
  EXPECT_EQ(tracker.status("u", t0), Status::offline);
  // A stray close (never connected) is no change.
  EXPECT_EQ(tracker.disconnected("u", t0), std::nullopt);
}

TEST_F(PresenceTrackerTest, AwayAndAvailableChangeOnlyOnRealChanges) {
  tracker.connected("u", t0);
  EXPECT_EQ(tracker.set_away("u", true, t0), Status::away);
  EXPECT_EQ(tracker.set_away("u", true, t0), std::nullopt);
  EXPECT_EQ(tracker.connected("u", t0), std::nullopt);  // another window keeps "away"
  EXPECT_EQ(tracker.set_away("u", false, t0), Status::online);
  // Actions of a user without a connection do nothing.
  EXPECT_EQ(tracker.set_away("ghost", true, t0), std::nullopt);
  EXPECT_EQ(tracker.heartbeat("ghost", t0), std::nullopt);
  EXPECT_EQ(tracker.status("ghost", t0), Status::offline);
}

TEST_F(PresenceTrackerTest, AwayIsForgottenWhenTheLastConnectionCloses) {
  tracker.connected("u", t0);
  tracker.set_away("u", true, t0);
  EXPECT_EQ(tracker.disconnected("u", t0), Status::offline);
  EXPECT_EQ(tracker.connected("u", t0), Status::online);
}

TEST_F(PresenceTrackerTest, HeartbeatExpiryTurnsOfflineAndAHeartbeatRevives) {
  tracker.connected("u", t0);
  tracker.connected("v", t0);
  tracker.set_away("v", true, t0);
  EXPECT_TRUE(tracker.expire(t0 + 300s).empty());  // exactly the expiry is still alive
  // Moves v's last sign of life to 200 s. At 301 s it is 101 s old, while u's is 301 s old, so
  // only u expires.
  tracker.heartbeat("v", t0 + 200s);
  auto changes = tracker.expire(t0 + 301s);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], std::make_pair(std::string("u"), Status::offline));
  EXPECT_TRUE(tracker.expire(t0 + 302s).empty());  // told once
  EXPECT_EQ(tracker.status("v", t0 + 301s), Status::away);
  // u's connection was never closed, so a heartbeat alone brings the user back, unlike "ghost",
  // who has no connection.
  EXPECT_EQ(tracker.heartbeat("u", t0 + 400s), Status::online);
  // Closing the connection of an expired user is no further change.
  EXPECT_EQ(tracker.expire(t0 + 800s).size(), 2u);
  // At 800 s the last heartbeats are 400 s (u) and 600 s (v) old, so both have just expired. The
  // close finds u offline already and has nothing to report.
  EXPECT_EQ(tracker.disconnected("u", t0 + 800s), std::nullopt);
}

}  // namespace
}  // namespace velnix::dev::realtime
