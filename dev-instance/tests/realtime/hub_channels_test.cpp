// Subscriptions, channel streams, typing and presence as clients see them on the wire.
#include "hub_fixture.h"

namespace velnix::dev::realtime::testing {
namespace {

using HubChannelsTest = HubFixture;

// Connects clients to a running hub and compares the frames they receive, leaving out pings, as
// exact text. Key order therefore matters: events published as nlohmann::json arrive with sorted
// keys, while messages the hub builds itself start with "type". To show that something was not
// sent, a test usually triggers a later event and requires that one as the next frame; where no
// such event exists, it waits 300 ms for silence. A frame left unread would shift the comparisons
// after it, so confirmations and snapshots are read first.
struct SubscribeCase {
  std::string user;
  std::string identifier;
  bool confirmed;
};

// GoogleTest finds this by argument-dependent lookup to print a failing case, so it has to stay in
// the namespace of the struct.
void PrintTo(const SubscribeCase& c, std::ostream* out) { *out << c.user << " " << c.identifier; }

class HubSubscribeTest : public HubFixture, public ::testing::WithParamInterface<SubscribeCase> {};

TEST_P(HubSubscribeTest, AnswersWithTheIdentifierExactlyAsSent) {
  const auto& param = GetParam();
  auto client = connect(param.user);
  client->subscribe(param.identifier);
  // Both answers echo the identifier as the string the client sent, not as parsed and written
  // again.
  EXPECT_EQ(client->next_non_ping(), param.confirmed ? confirm(param.identifier) : reject(param.identifier));
}

// Alice may read "secret" and bob may not. An unknown channel, a missing channel_id and one that
// is a number are each rejected with an answer, and so is the $pubsub channel. This differs from
// the unknown channel names in the next test, which get no answer.
INSTANTIATE_TEST_SUITE_P(
    Channels, HubSubscribeTest,
    ::testing::Values(
        SubscribeCase{"alice", R"({"channel":"Velnix::ChannelStreamChannel","channel_id":"general"})", true},
        SubscribeCase{"alice", R"({"channel":"Velnix::ChannelStreamChannel","channel_id":"secret"})", true},
        SubscribeCase{"bob", R"({"channel":"Velnix::ChannelStreamChannel","channel_id":"secret"})", false},
        SubscribeCase{"bob", R"({"channel":"Velnix::ChannelStreamChannel","channel_id":"nowhere"})", false},
        SubscribeCase{"bob", R"({"channel":"Velnix::ChannelStreamChannel"})", false},
        SubscribeCase{"bob", R"({"channel":"Velnix::ChannelStreamChannel","channel_id":7})", false},
        // Spacing and key order are the client's; the echo keeps them.
        SubscribeCase{"bob", R"({ "channel_id" : "general", "channel" : "Velnix::ChannelStreamChannel" })", true},
        SubscribeCase{"bob", R"({"channel":"$pubsub","signed_stream_name":"abc--123"})", false}));

TEST_F(HubChannelsTest, MalformedOrPointlessCommandsPutNothingOnTheWire) {
  auto alice = connect_to_stream("alice", "general");
  const std::string general = stream_identifier("general");
  // Covers frames that fail to parse, commands without a usable identifier, repeated or pointless
  // subscriptions and bad actions. In the last but one, data is an object instead of a string
  // holding JSON; the last one names a stream alice may read but has not subscribed to.
  const std::vector<std::string> ignored = {
      "not json",
      "[1,2,3]",
      R"({"command":"subscribe"})",
      R"({"command":"subscribe","identifier":{"channel":"Velnix::PresenceChannel"}})",
      R"({"command":"subscribe","identifier":"not json"})",
      R"({"command":"subscribe","identifier":"{\"channel\":\"Velnix::NoSuchChannel\"}"})",
      R"({"command":"subscribe","identifier":"{\"no_channel\":1}"})",
      R"({"command":"dance","identifier":"x"})",
      // already subscribed
      nlohmann::json{{"command", "subscribe"}, {"identifier", general}}.dump(),
      R"({"command":"unsubscribe","identifier":"{\"channel\":\"Velnix::PresenceChannel\"}"})",
      nlohmann::json{{"command", "message"}, {"identifier", general}, {"data", R"({"action":"dance"})"}}.dump(),
      nlohmann::json{{"command", "message"}, {"identifier", general}, {"data", R"({"no_action":1})"}}.dump(),
      nlohmann::json{{"command", "message"}, {"identifier", general}, {"data", "{broken"}}.dump(),
      nlohmann::json{{"command", "message"}, {"identifier", general}, {"data", {{"action", "typing"}}}}.dump(),
      nlohmann::json{{"command", "message"}, {"identifier", stream_identifier("secret")}, {"data", R"({"action":"typing"})"}}.dump(),
  };
  for (const auto& frame : ignored) alice->send(frame);
  // The next frames are the answers to what follows, nothing from the junk before.
  hub->publish_channel_event("general", {{"type", "member_left"}, {"seq", 3}});
  EXPECT_EQ(alice->next_non_ping(), data(general, R"({"seq":3,"type":"member_left"})"));
  // The event above goes straight to the hub and may overtake the junk. This command follows the
  // junk on alice's own socket, so its confirmation as the next frame shows that the junk was
  // handled without an answer.
  alice->subscribe(stream_identifier("secret"));
  EXPECT_EQ(alice->next_non_ping(), confirm(stream_identifier("secret")));
}

TEST_F(HubChannelsTest, ChannelEventsReachEverySubscriberOfThatChannelOnly) {
  auto alice = connect_to_stream("alice", "general");
  auto bob = connect_to_stream("bob", "general");
  // A second connection of the same user, subscribed to the other channel alone.
  auto alice_secret = connect_to_stream("alice", "secret");
  // The text holds an accent, a quote and a backslash, so the event must survive being escaped
  // inside the outer frame.
  nlohmann::json event = {{"type", "new_message"}, {"seq", 12}, {"message", {{"id", "m1"}, {"content", "é\"\\"}}}};
  hub->publish_channel_event("general", event);
  hub->publish_channel_event("secret", {{"type", "channel_updated"}, {"seq", 1}});
  for (auto* client : {alice.get(), bob.get()})
    EXPECT_EQ(client->next_non_ping(), data(stream_identifier("general"), event.dump()));
  // The first frame on this connection is the second event, so the one for "general" did not leak
  // into it.
  EXPECT_EQ(alice_secret->next_non_ping(), data(stream_identifier("secret"), R"({"seq":1,"type":"channel_updated"})"));
}

TEST_F(HubChannelsTest, InvalidUtf8InAStoredTextIsReplacedInsteadOfFailing) {
  auto alice = connect_to_stream("alice", "general");
  // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on it by default. One bad
  // stored text would then stop the event for the whole channel.
  EXPECT_NO_THROW(hub->publish_channel_event("general", {{"type", "message_updated"}, {"seq", 4}, {"content", "a\xff"}}));
  // The bad byte arrives as ef bf bd, the UTF-8 form of the replacement character U+FFFD.
  EXPECT_EQ(alice->next_non_ping(),
            data(stream_identifier("general"), "{\"content\":\"a\xef\xbf\xbd\",\"seq\":4,\"type\":\"message_updated\"}"));
}

TEST_F(HubChannelsTest, VisibleToLimitsTheEventToThatUser) {
  auto alice = connect_to_stream("alice", "general");
  auto bob = connect_to_stream("bob", "general");
  hub->publish_channel_event("general", {{"type", "new_message"}, {"seq", 5}}, std::string("bob"));
  // Sent to the whole channel as a marker: alice's first frame has seq 6, which shows that seq 5
  // was kept from her.
  hub->publish_channel_event("general", {{"type", "new_message"}, {"seq", 6}});
  EXPECT_EQ(bob->next_non_ping(), data(stream_identifier("general"), R"({"seq":5,"type":"new_message"})"));
  EXPECT_EQ(bob->next_non_ping(), data(stream_identifier("general"), R"({"seq":6,"type":"new_message"})"));
  EXPECT_EQ(alice->next_non_ping(), data(stream_identifier("general"), R"({"seq":6,"type":"new_message"})"));
}

TEST_F(HubChannelsTest, UnsubscribeAndRevokeStopTheStream) {
  auto alice = connect_to_stream("alice", "general");
  auto bob = connect_to_stream("bob", "general");
  // Carol stays subscribed, which proves that the event was really sent.
  auto carol = connect_to_stream("carol", "general");
  alice->unsubscribe(stream_identifier("general"));
  // Takes effect in the hub directly, with no command from bob.
  hub->revoke_channel("bob", "general");
  // The unsubscribe travels on alice's socket; let it land before publishing.
  alice->subscribe(stream_identifier("secret"));
  // Commands on one socket are handled in order, so this confirmation means the unsubscribe is
  // done.
  ASSERT_EQ(alice->next_non_ping(), confirm(stream_identifier("secret")));
  hub->publish_channel_event("general", {{"type", "member_left"}, {"seq", 9}});
  hub->publish_channel_event("secret", {{"type", "member_left"}, {"seq", 1}});
  EXPECT_EQ(carol->next_non_ping(), data(stream_identifier("general"), R"({"seq":9,"type":"member_left"})"));
  // Had the unsubscribe failed, the event with seq 9 would come first.
  EXPECT_EQ(alice->next_non_ping(), data(stream_identifier("secret"), R"({"seq":1,"type":"member_left"})"));
  // Bob has no other stream to carry a marker, hence the wait. The silence also shows that the
  // revoke itself sends him nothing.
  EXPECT_EQ(bob->next_non_ping(300ms), std::nullopt);
  // Subscribing again after a revoke works like a fresh subscription.
  bob->subscribe(stream_identifier("general"));
  EXPECT_EQ(bob->next_non_ping(), confirm(stream_identifier("general")));
}

TEST_F(HubChannelsTest, TypingOnAStreamReachesTheOtherMembers) {
  auto alice = connect_to_stream("alice", "general");
  auto bob = connect_to_stream("bob", "general");
  // The action travels as a JSON string inside the command, and the channel is taken from the
  // identifier.
  alice->perform(stream_identifier("general"), R"({"action":"typing"})");
  EXPECT_EQ(bob->next_non_ping(),
            data(stream_identifier("general"), R"({"type":"typing","channelId":"general","userId":"alice","userName":"Alice"})"));
  // Typing named on the presence channel goes to that channel's stream.
  bob->subscribe(kPresenceIdentifier);
  // The confirmation comes before the snapshot, and both must be read before bob's next
  // comparison.
  ASSERT_EQ(bob->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(bob->next_non_ping());  // snapshot
  bob->perform(kPresenceIdentifier, R"({"action":"typing","channel_id":"general"})");
  bob->perform(kPresenceIdentifier, R"({"action":"typing","channel_id":"secret"})");  // not a member
  // This is the first frame alice reads since she typed, so her own typing was not sent back to
  // her.
  EXPECT_EQ(alice->next_non_ping(),
            data(stream_identifier("general"), R"({"type":"typing","channelId":"general","userId":"bob","userName":"Bob"})"));
  // The typist hears nothing of its own typing.
  hub->publish_channel_event("general", {{"type", "member_joined"}, {"seq", 4}});
  EXPECT_EQ(alice->next_non_ping(), data(stream_identifier("general"), R"({"seq":4,"type":"member_joined"})"));
}

// ---- presence ------------------------------------------------------------------------

std::string presence(const std::string& message) { return HubFixture::data(kPresenceIdentifier, message); }

TEST_F(HubChannelsTest, PresenceSubscriptionStartsWithASnapshotOfTheAudience) {
  // Bob is connected before alice subscribes and so counts as online; carol has no connection.
  auto bob = connect("bob");
  backend.set_custom_status("carol", {{"text", "En réunion"}, {"emoji", "📅"}});
  auto alice = connect("alice");
  alice->subscribe(kPresenceIdentifier);
  EXPECT_EQ(alice->next_non_ping(), confirm(kPresenceIdentifier));
  // Alice is not in her own snapshot. Carol's custom status is shown although she is offline, and
  // bob, who has none, gets no emoji or text fields at all.
  EXPECT_EQ(alice->next_non_ping(),
            presence(R"({"type":"presence_snapshot","users":[{"userId":"bob","status":"online"},)"
                     R"({"userId":"carol","status":"offline","emoji":"📅","text":"En réunion"}]})"));
}

TEST_F(HubChannelsTest, PresenceFollowsConnectionsAndStatusActions) {
  auto alice = connect("alice");
  alice->subscribe(kPresenceIdentifier);
  ASSERT_EQ(alice->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(alice->next_non_ping());  // snapshot

  auto bob = connect("bob");
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"online"})"));
  // A second online update for bob would turn up as alice's next frame and fail the first step
  // below.
  auto bob2 = connect("bob");  // a second window changes nothing
  bob->subscribe(kPresenceIdentifier);
  ASSERT_EQ(bob->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(bob->next_non_ping());

  struct Step {
    std::string data;
    std::string heard;
  };
  const std::vector<Step> steps = {
      {R"({"action":"set_away"})", R"({"type":"presence_update","userId":"bob","status":"away"})"},
      {R"({"action":"set_available"})", R"({"type":"presence_update","userId":"bob","status":"online"})"},
      {R"({"action":"update_custom_status","emoji":"🌴","text":"En congé"})",
       R"({"type":"status_update","userId":"bob","emoji":"🌴","text":"En congé"})"},
      {R"({"action":"update_custom_status","emoji":null,"text":null})",
       R"({"type":"status_update","userId":"bob","emoji":null,"text":null})"},
  };
  // Both clients read one frame per step, which keeps them level, so a missing or extra frame
  // shows up at the step that caused it.
  for (const auto& step : steps) {
    bob->perform(kPresenceIdentifier, step.data);
    EXPECT_EQ(alice->next_non_ping(), presence(step.heard)) << step.data;
    EXPECT_EQ(bob->next_non_ping(), presence(step.heard)) << "bob hears his own change: " << step.data;
  }
  // An update with both fields null removes the stored status; it is not kept as a pair of nulls.
  EXPECT_EQ(backend.custom_status("bob"), nullptr);

  // Wrong types are ignored and store nothing.
  bob->perform(kPresenceIdentifier, R"({"action":"update_custom_status","emoji":5,"text":"x"})");
  bob->perform(kPresenceIdentifier, R"({"action":"set_away"})");
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"away"})"));
  EXPECT_EQ(backend.custom_status("bob"), nullptr);

  // Both of bob's windows have to close before he counts as offline.
  bob.reset();
  bob2.reset();
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"offline"})"));
  EXPECT_TRUE(eventually([&] { return hub->online_users() == std::vector<std::string>{"alice"}; }));

  // Coming back starts available again, whatever the last choice was.
  auto bob3 = connect("bob");
  // Bob was away when he left, so "online" here shows that the choice did not outlive his
  // connections.
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"online"})"));
}

TEST_F(HubChannelsTest, MissedHeartbeatsMakeAUserOfflineUntilTheNextOne) {
  auto alice = connect("alice");
  alice->subscribe(kPresenceIdentifier);
  ASSERT_EQ(alice->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(alice->next_non_ping());
  auto bob = connect("bob");
  bob->subscribe(kPresenceIdentifier);
  ASSERT_EQ(bob->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"online"})"));

  // Moves the fixture's clock forward without waiting.
  advance(std::chrono::seconds(200));
  alice->perform(kPresenceIdentifier, R"({"action":"heartbeat"})");
  alice->subscribe(stream_identifier("general"));  // its answer proves the heartbeat landed
  ASSERT_EQ(alice->next_non_ping(), confirm(stream_identifier("general")));
  advance(std::chrono::seconds(101));  // bob: 301 s without a heartbeat; alice: 101 s
  // The check is run by hand at a chosen time. It has to report 301 s of silence and spare 101 s,
  // so the limit lies between the two.
  hub->check_presence();
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"offline"})"));
  // The list follows open connections, not heartbeats, so it can name a user whom the others see
  // as offline.
  EXPECT_EQ(hub->online_users(), (std::vector<std::string>{"alice", "bob"}));  // still connected

  // One heartbeat on the open connection brings bob back; he needs no new connection or
  // subscription.
  bob->perform(kPresenceIdentifier, R"({"action":"heartbeat"})");
  EXPECT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"online"})"));
}

TEST_F(HubChannelsTest, UserEventsReachOnlyThatUsersPresenceSubscriptions) {
  auto alice = connect("alice");
  alice->subscribe(kPresenceIdentifier);
  ASSERT_EQ(alice->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(alice->next_non_ping());
  // A second connection of alice without a presence subscription, used at the end.
  auto alice_stream = connect_to_stream("alice", "general");
  EXPECT_EQ(alice->next_non_ping(300ms), std::nullopt);  // her own second window changes nothing
  auto bob = connect("bob");
  bob->subscribe(kPresenceIdentifier);
  ASSERT_EQ(bob->next_non_ping(), confirm(kPresenceIdentifier));
  ASSERT_TRUE(bob->next_non_ping());
  // Bob's arrival put this frame in alice's queue; left unread, it would be taken for the
  // unread_update below.
  ASSERT_EQ(alice->next_non_ping(), presence(R"({"type":"presence_update","userId":"bob","status":"online"})"));

  nlohmann::json unread = {{"type", "unread_update"},
                           {"channelId", "general"},
                           {"count", 2},
                           {"notification", {{"senderId", "bob"}, {"senderName", "Bob"}, {"content", "salut"}}}};
  hub->publish_user_event("alice", unread);
  hub->publish_user_event("bob", {{"type", "read_state_update"}, {"channelId", "general"}, {"count", 0}});
  // Sorted keys on both sides, as the expected text comes from the same json object. Bob's event,
  // sent right after, must not reach her.
  EXPECT_EQ(alice->next_non_ping(), presence(unread.dump()));
  // Bob's next frame is his own event, so alice's did not reach him.
  EXPECT_EQ(bob->next_non_ping(), presence(R"({"channelId":"general","count":0,"type":"read_state_update"})"));
  // The event was about "general", which this connection follows, but user events travel over
  // presence subscriptions and so it stays silent.
  EXPECT_EQ(alice_stream->next_non_ping(300ms), std::nullopt);
}

}  // namespace
}  // namespace velnix::dev::realtime::testing
