// The per-channel event log: sequence numbers, replay pages, resetRequired.
#include <gtest/gtest.h>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Each test gets its own server, since the options change how many events are kept, and a new
// channel whose sequence no other test can move. Creating the channel may already use sequence
// numbers, so tests read seq() first and count from there.
struct Fixture {
  explicit Fixture(InstanceOptions options = {}) : server(options) {
    camille = server.sign_in("camille");
    auto created = server.post("/velnix/api/v1/channels", {{"name", "journal"}, {"channel_type", "public"}},
                               camille.access_token);
    channel = created.json()["id"];
    base = "/velnix/api/v1/channels/" + channel;
  }
  void send(int n) {
    for (int i = 0; i < n; ++i)
      server.post(base + "/messages", {{"content", "m" + std::to_string(i)}}, camille.access_token);
  }
  // A limit of 0 means the parameter is left out and the server's own page size applies.
  json page(long since, int limit = 0) {
    std::string q = base + "/events?since_seq=" + std::to_string(since);
    if (limit) q += "&limit=" + std::to_string(limit);
    auto res = server.get(q, camille.access_token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }
  // Read from the channel itself and not from the event log, which lets the tests check that the
  // two agree.
  long seq() { return server.get(base, camille.access_token).json()["eventsSeq"]; }

  TestServer server;
  Session camille;
  std::string channel, base;
};

TEST(EventsTest, SequenceNumbersFollowEachOtherAndMatchTheSnapshot) {
  Fixture f;
  long start = f.seq();
  f.send(5);
  EXPECT_EQ(f.seq(), start + 5);
  json p = f.page(start);
  ASSERT_EQ(p["events"].size(), 5u);
  // since_seq is exclusive: the first event returned after start is start + 1.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p["events"][i]["seq"], start + 1 + static_cast<long>(i));
    EXPECT_EQ(p["events"][i]["type"], "new_message");
    EXPECT_EQ(p["events"][i]["message"]["content"], "m" + std::to_string(i));
  }
  EXPECT_EQ(p["hasMore"], false);
  EXPECT_FALSE(p.contains("resetRequired"));
  // Nothing after the latest.
  json none = f.page(f.seq());
  EXPECT_EQ(none["events"].size(), 0u);
  EXPECT_EQ(none["hasMore"], false);
}

// Seven events in pages of three give 3, 3 and 1. The last sequence number seen is the next
// cursor, so a gap or a repeat between pages would show in the final comparison.
TEST(EventsTest, ReplayComesInPagesThatJoinUp) {
  Fixture f;
  long start = f.seq();
  f.send(7);
  std::vector<long> seen;
  long cursor = start;
  int pages = 0;
  while (true) {
    json p = f.page(cursor, 3);
    ++pages;
    for (auto& e : p["events"]) seen.push_back(e["seq"]);
    if (!p["hasMore"].get<bool>()) break;
    cursor = seen.back();
    // Stops the loop if hasMore never becomes false.
    ASSERT_LT(pages, 10);
  }
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(seen.size(), 7u);
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], start + 1 + static_cast<long>(i));
}

TEST(EventsTest, ResetRequiredOnceEventsAreGoneOrTheSequenceIsUnknown) {
  InstanceOptions options;
  options.event_retention = 5;
  Fixture f(options);
  f.send(12);
  long latest = f.seq();
  struct Case {
    long since;
    bool reset;
  };
  // With 5 events kept and a latest of 20, the log holds 16 to 20. Since 15 still gives all five;
  // since 14 would need event 15, which is gone, so a reset is required. Since 21 lies beyond the
  // latest and cannot be continued either.
  for (Case c : {Case{0, true}, Case{latest - 6, true}, Case{latest - 5, false}, Case{latest, false},
                 Case{latest + 1, true}}) {
    json p = f.page(c.since);
    EXPECT_EQ(p.value("resetRequired", false), c.reset) << "since " << c.since;
    if (c.reset) EXPECT_EQ(p["events"].size(), 0u);
    else EXPECT_EQ(static_cast<long>(p["events"].size()), latest - c.since);
  }
}

TEST(EventsTest, PagesSkipEventsMeantForSomeoneElse) {
  Fixture f;
  std::string julien = f.server.user_id("julien");
  f.server.admin_post("/admin/memberships", {{"channel_id", f.channel}, {"user_id", julien}});
  long start = f.seq();
  f.send(2);
  for (int i = 0; i < 3; ++i)
    f.server.admin_post("/admin/messages", {{"channel_id", f.channel}, {"user_id", julien}, {"content", "privé"},
                                            {"visible_to", julien}});
  f.send(2);
  // Camille sees start + 1 and + 2, then + 6 and + 7; the three between are Julien's. The limit
  // must count only events she can see, otherwise her second page would be empty or short.
  json first = f.page(start, 2);
  ASSERT_EQ(first["events"].size(), 2u);
  EXPECT_EQ(first["hasMore"], true);
  json second = f.page(first["events"][1]["seq"], 2);
  ASSERT_EQ(second["events"].size(), 2u);
  EXPECT_EQ(second["events"][0]["seq"], start + 6);
  EXPECT_EQ(second["events"][1]["seq"], start + 7);
  EXPECT_EQ(second["hasMore"], false);
}

// A missing or malformed value must be refused, not read as 0 or cut to 1. Either 400 or 422 is
// accepted.
TEST(EventsTest, BadSinceValues) {
  Fixture f;
  for (std::string q : std::vector<std::string>{"", "?since_seq=", "?since_seq=abc", "?since_seq=1.5", "?since_seq=1e3"}) {
    auto res = f.server.get(f.base + "/events" + q, f.camille.access_token);
    EXPECT_TRUE(res.status == 400 || res.status == 422) << q << " " << res.status;
  }
}

}  // namespace
