// Connection-level behaviour of the hub: handshake, pings, refusals and the control methods.
#include "hub_fixture.h"

namespace velnix::dev::realtime::testing {
namespace {

using HubConnectionTest = HubFixture;

TEST_F(HubConnectionTest, WelcomeComesFirstThenPingsCarryTheClockInSeconds) {
  WsClient client(server->port(), "/cable?token=token-alice");
  EXPECT_EQ(client.next(), R"({"type":"welcome"})");
  // A ping built before this store still carries 1700000000, so three frames are read and only the
  // last one is compared.
  clock_seconds = 1'765'000'123;
  // The clock may move between two ticks; the next ping carries the new value.
  std::optional<std::string> ping;
  for (int i = 0; i < 3; ++i) ping = client.next(1s);
  EXPECT_EQ(ping, R"({"type":"ping","message":1765000123})");
  EXPECT_EQ(hub->connection_count(), 1u);
  EXPECT_EQ(hub->online_users(), std::vector<std::string>{"alice"});
}

struct SubprotocolCase {
  std::string offered;
  std::string answered;
};

// googletest finds this by argument-dependent lookup and uses it to name the case in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const SubprotocolCase& c, std::ostream* out) { *out << "offered '" << c.offered << "'"; }

class HubSubprotocolTest : public HubFixture, public ::testing::WithParamInterface<SubprotocolCase> {};

TEST_P(HubSubprotocolTest, AnswersOneOfferedProtocolAndServesEveryClient) {
  WsClient client(server->port(), "/cable?token=token-alice", GetParam().offered);
  EXPECT_EQ(client.subprotocol(), GetParam().answered);
  EXPECT_EQ(client.next(), R"({"type":"welcome"})");
}

// Both orders and both separators (with and without a space) must give the same answer. With the
// empty offer the client sends no protocol header, the reply has none either, and the connection
// still gets its welcome.
INSTANTIATE_TEST_SUITE_P(Offers, HubSubprotocolTest,
                         ::testing::Values(SubprotocolCase{"actioncable-v1-json, actioncable-unsupported", "actioncable-v1-json"},
                                           SubprotocolCase{"actioncable-unsupported,actioncable-v1-json", "actioncable-v1-json"},
                                           SubprotocolCase{"", ""}));

class HubRefusedTokenTest : public HubFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(HubRefusedTokenTest, UpgradesThenSaysUnauthorizedAndCloses) {
  WsClient client(server->port(), GetParam());  // the upgrade itself succeeds
  // Uses next() and not next_non_ping(), so the refusal has to be the very first frame, with no
  // welcome or ping ahead of it.
  EXPECT_EQ(client.next(), R"({"type":"disconnect","reason":"unauthorized","reconnect":false})");
  ASSERT_TRUE(client.wait_closed());
  EXPECT_EQ(client.close_code(), 1000);
  // Checked without waiting: by the time the client has seen the close, the refused connection
  // must not be in the count.
  EXPECT_EQ(hub->connection_count(), 0u);
  EXPECT_TRUE(hub->online_users().empty());
}

// In turn: no token, an empty one, an unknown one, a valid one under another parameter name, and a
// valid one followed by %00x. The last decodes to a NUL byte and an x, so a comparison that ends
// at the NUL would wrongly accept it.
INSTANTIATE_TEST_SUITE_P(Tokens, HubRefusedTokenTest,
                         ::testing::Values("/cable", "/cable?token=", "/cable?token=wrong", "/cable?other=token-alice",
                                           "/cable?token=token-alice%00x"));

TEST_F(HubConnectionTest, PercentEncodedTokenIsDecoded) {
  backend.add_user("dave", "a b+c", "Dave");
  // Only percent sequences are decoded: a%20b+c becomes "a b+c", and the plus stays a plus. The
  // leading x=1 shows that the token need not be the first parameter.
  WsClient client(server->port(), "/cable?x=1&token=a%20b+c");
  EXPECT_EQ(client.next(), R"({"type":"welcome"})");
}

TEST_F(HubConnectionTest, RestartSaysServerRestartThenClosesEveryConnection) {
  auto alice = connect("alice");
  auto bob = connect("bob");
  // The result is the number of connections that were told, here one for each of the two users.
  EXPECT_EQ(hub->restart(), 2u);
  for (auto* client : {alice.get(), bob.get()}) {
    EXPECT_EQ(client->next_non_ping(), R"({"type":"disconnect","reason":"server_restart","reconnect":true})");
    ASSERT_TRUE(client->wait_closed());
    EXPECT_EQ(client->close_code(), 1000);
  }
  // Polled, because the client can see the close before the hub has taken the connection off its
  // list.
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 0; }));
}

TEST_F(HubConnectionTest, DisconnectUserEndsOnlyThatUsersConnections) {
  auto alice1 = connect("alice");
  auto alice2 = connect("alice");
  auto bob = connect_to_stream("bob", "general");
  EXPECT_EQ(hub->disconnect_user("alice"), 2u);
  for (auto* client : {alice1.get(), alice2.get()}) {
    EXPECT_EQ(client->next_non_ping(), R"({"type":"disconnect","reason":"unauthorized","reconnect":false})");
    ASSERT_TRUE(client->wait_closed());
  }
  // Reaching bob after the disconnect proves that his connection and his subscription both
  // survived. The expected text has seq before type because nlohmann::json sorts object keys,
  // whatever order they are written in here.
  hub->publish_channel_event("general", {{"type", "member_joined"}, {"seq", 1}});
  EXPECT_EQ(bob->next_non_ping(), data(stream_identifier("general"), R"({"seq":1,"type":"member_joined"})"));
  EXPECT_TRUE(eventually([&] { return hub->online_users() == std::vector<std::string>{"bob"}; }));
}

TEST_F(HubConnectionTest, DropClosesTheTcpConnectionWithoutAFrame) {
  auto alice = connect("alice");
  auto bob = connect("bob");
  EXPECT_EQ(hub->drop_connections("alice"), 1u);
  ASSERT_TRUE(alice->wait_closed());
  // A code is recorded only when a WebSocket close frame arrives. A bare TCP close ends the read
  // with another error, so the value stays empty.
  EXPECT_EQ(alice->close_code(), std::nullopt);
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 1; }));
  EXPECT_FALSE(bob->closed());
  // Without a user the call drops every connection; the result 1 also shows that bob was still
  // connected until now.
  EXPECT_EQ(hub->drop_connections(), 1u);
  ASSERT_TRUE(bob->wait_closed());
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 0; }));
}

TEST_F(HubConnectionTest, StallSendsNothingThenResumesWithoutWhatWasSkipped) {
  auto alice = connect_to_stream("alice", "general");
  // The first read below waits 600 ms and so ends well inside the 900 ms stall. The second waits
  // up to 2 s, which covers the remaining stall and the first 150 ms ping period after it.
  EXPECT_EQ(hub->stall_connections(900ms, "alice"), 1u);
  hub->publish_channel_event("general", {{"type", "message_deleted"}, {"seq", 7}});
  // Several ping periods pass in silence.
  EXPECT_EQ(alice->next(600ms), std::nullopt);
  EXPECT_FALSE(alice->closed());
  // After the stall, pings come back and the skipped event is gone for good.
  auto resumed = alice->next(2s);
  ASSERT_TRUE(resumed);
  EXPECT_NE(resumed->find(R"("type":"ping")"), std::string::npos) << *resumed;
  hub->publish_channel_event("general", {{"type", "message_deleted"}, {"seq", 8}});
  // Event 8 being the first frame other than a ping is what proves that event 7 was discarded and
  // not just delayed.
  EXPECT_EQ(alice->next_non_ping(), data(stream_identifier("general"), R"({"seq":8,"type":"message_deleted"})"));
}

TEST_F(HubConnectionTest, ReaderThatStopsReadingIsDroppedInsteadOfBuffered) {
  // Nothing is read for alice until wait_closed() at the end, because a client only takes data
  // from its socket while one of its own calls is running.
  auto slow = connect_to_stream("alice", "general");
  auto reader = connect_to_stream("bob", "general");
  std::atomic<int> received{0};
  std::atomic<bool> reading_done{false};
  // Only this thread uses bob's client until the join. It stops after 800 updates, after 5 s
  // without a frame, or when the connection ends; pings are read but not counted.
  std::thread reading([&] {
    while (auto frame = reader->next(5s))
      if (frame->find("message_updated") != std::string::npos && ++received == 800) break;
    // Lets the publishing loop give up early when bob's connection ends before all 800 events have
    // arrived.
    reading_done = true;
  });
  std::string big(32 * 1024, 'x');
  // 26 MB: far more than the socket buffers and the 256 KiB queue limit can hold for alice.
  // Paced so that bob, who reads, never has more than a few frames waiting.
  for (int i = 1; i <= 800 && !reading_done; ++i) {
    hub->publish_channel_event("general", {{"type", "message_updated"}, {"seq", i}, {"pad", big}});
    // Event i+1 goes out once event i-1 has been received, so about two frames of 32 KiB, or 64
    // KiB, wait for bob, far below the 256 KiB limit. A timeout is ignored here and shows up in
    // the final count.
    eventually([&] { return received >= i - 1 || reading_done; }, 5s);
  }
  // Must come before the checks below, which use bob's client from this thread.
  reading.join();
  EXPECT_EQ(received, 800) << "reader closed: " << reader->closed() << ", close code "
                           << reader->close_code().value_or(-1) << ", connections " << hub->connection_count();
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 1; }, 10s));
  EXPECT_EQ(hub->online_users(), std::vector<std::string>{"bob"});
  // alice first has to read through whatever was already in the socket buffers before the end
  // shows; wait_closed() discards those frames.
  ASSERT_TRUE(slow->wait_closed(10s));
}

TEST_F(HubConnectionTest, OversizedClientFrameEndsOnlyThatConnection) {
  auto alice = connect("alice");
  auto bob = connect_to_stream("bob", "general");
  try {
    alice->send(std::string(100 * 1024, ' '));
  } catch (const std::exception&) {
    // The server may close before the whole frame is written; either way is fine.
  }
  ASSERT_TRUE(alice->wait_closed());
  // An event that still reaches bob shows that the failure stayed within alice's connection.
  hub->publish_channel_event("general", {{"type", "channel_archived"}, {"seq", 2}});
  EXPECT_EQ(bob->next_non_ping(), data(stream_identifier("general"), R"({"seq":2,"type":"channel_archived"})"));
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 1; }));
}

TEST_F(HubConnectionTest, ShutdownClosesEveryConnectionAndRefusesNewOnes) {
  auto alice = connect("alice");
  // TearDown() calls shutdown() again after this test, so a second call has to be harmless.
  hub->shutdown();
  ASSERT_TRUE(alice->wait_closed());
  // 1001 is the WebSocket code for "going away", unlike the 1000 sent on a restart or a refused
  // token.
  EXPECT_EQ(alice->close_code(), 1001);
  EXPECT_TRUE(eventually([&] { return hub->connection_count() == 0; }));
  bool refused = false;
  try {
    WsClient late(server->port(), "/cable?token=token-bob");
    // Refusal may take two forms: the constructor throws because connecting or the handshake
    // fails, or the client connects and gets no frame within a second. A welcome would make this
    // false.
    refused = !late.next(1s).has_value();
  } catch (const std::exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace velnix::dev::realtime::testing
