// Messages: snapshot, paging, sending with clientId, edit, soft delete, reactions, pins,
// threads, visibility, counters.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Drives the message routes of a channel as two users and checks actions from several sides: the
// direct answer, the channel as either user reads it, the admin view and the event list. The
// fixture starts a new server and makes a private channel with Camille and Julien for each of its
// tests; send() posts into it and events_after() lists what followed a sequence number. The usual
// course is to send a message, note eventsSeq, act, then expect exactly the events the action
// should cause. The last test stands apart with its own server and uses a direct channel with an
// agent.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camille = server.sign_in("camille");
    julien = server.sign_in("julien");
    // A fresh private channel keeps each test's counts and sequences its own.
    auto created = server.post("/velnix/api/v1/channels",
                               {{"name", "essai"}, {"channel_type", "private"}, {"member_ids", {julien.user_id}}},
                               camille.access_token);
    ASSERT_EQ(created.status, 201) << created.body;
    channel = created.json()["id"];
    base = "/velnix/api/v1/channels/" + channel;
  }

  // extra is taken by value and only its content is overwritten, so callers can add fields such as
  // client_id or parent_id. 201 is expected even for a repeated client_id, where the message
  // returned is the earlier one.
  json send(const Session& s, const std::string& content, json extra = json::object()) {
    extra["content"] = content;
    auto res = server.post(base + "/messages", extra, s.access_token);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json();
  }

  // Returns the whole answer; callers pick events from it. since is exclusive: with the eventsSeq
  // noted before an action, the first event of that action is since + 1.
  json events_after(const Session& s, long since) {
    auto res = server.get(base + "/events?since_seq=" + std::to_string(since), s.access_token);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }

  json truth() { return server.admin_get("/admin/channels/" + channel + "/messages").json(); }

  TestServer server;
  Session camille, julien;
  std::string channel, base;
};

TEST_F(MessagesTest, SendEchoesClientIdAndARetryDoesNotDuplicate) {
  // The mention stands inside bold markers, which must not keep the user id from being found.
  json m = send(camille, "Bonjour **@[Julien Bernard](" + julien.user_id + ")**", {{"client_id", "c-1"}});
  EXPECT_EQ(m["clientId"], "c-1");
  EXPECT_EQ(m["senderId"], camille.user_id);
  EXPECT_EQ(m["senderName"], "Camille Martin");
  EXPECT_EQ(m["senderType"], "User");
  EXPECT_EQ(m["messageType"], "text");
  EXPECT_EQ(m["mentionedActorIds"], json::array({julien.user_id}));
  EXPECT_EQ(m["reactions"], json::array());
  EXPECT_EQ(m["attachments"], json::array());
  EXPECT_EQ(m["threadRepliesCount"], 0);
  // The text differs from the first send, yet the same client_id from the same sender brings back
  // the first message, and nothing new is stored.
  json again = send(camille, "Bonjour", {{"client_id", "c-1"}});
  EXPECT_EQ(again["id"], m["id"]);
  EXPECT_EQ(truth()["messages"].size(), 1u);
}

TEST_F(MessagesTest, SnapshotAndPagesAreOldestFirstWithHasMore) {
  std::vector<std::string> ids;
  // 55 messages exceed the snapshot's 50 by five, so the snapshot runs from ids[5] to ids[54], and
  // ids[0] to ids[4] are left for an older page.
  for (int i = 0; i < 55; ++i) ids.push_back(send(julien, "message " + std::to_string(i))["id"]);
  auto snap = server.get(base, camille.access_token).json();
  ASSERT_EQ(snap["messages"].size(), 50u);
  EXPECT_EQ(snap["messages"][0]["id"], ids[5]);
  EXPECT_EQ(snap["messages"][49]["id"], ids[54]);
  EXPECT_EQ(snap["hasMore"], true);
  EXPECT_EQ(snap["channel"]["id"], channel);
  EXPECT_EQ(snap["channel"]["channelType"], "private");
  EXPECT_EQ(snap["channel"]["lastMessagePreview"], "message 54");
  EXPECT_TRUE(snap["eventsSeq"].is_number());
  // before is exclusive: ids[5] itself is not repeated, and the five messages left are fewer than
  // the limit, so hasMore turns false.
  auto older = server.get(base + "/messages?before=" + ids[5] + "&limit=50", camille.access_token).json();
  ASSERT_EQ(older["messages"].size(), 5u);
  EXPECT_EQ(older["messages"][0]["id"], ids[0]);
  EXPECT_EQ(older["hasMore"], false);
  // limit=3 takes the newest three, ids[52] to ids[54], still oldest first, which puts the newest
  // at index 2.
  auto latest = server.get(base + "/messages?limit=3", camille.access_token).json();
  EXPECT_EQ(latest["messages"][2]["id"], ids[54]);
  EXPECT_EQ(latest["hasMore"], true);
}

TEST_F(MessagesTest, SoftDeleteKeepsThePlaceButNotTheText) {
  json m = send(julien, "secret");
  long seq = server.get(base, camille.access_token).json()["eventsSeq"];
  ASSERT_EQ(server.del(base + "/messages/" + m["id"].get<std::string>(), julien.access_token).status, 204);
  auto page = server.get(base + "/messages", camille.access_token).json();
  ASSERT_EQ(page["messages"].size(), 1u);
  EXPECT_TRUE(page["messages"][0].contains("deletedAt"));
  EXPECT_EQ(page["messages"][0]["content"], "");
  json ev = events_after(camille, seq)["events"];
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["type"], "message_deleted");
  EXPECT_EQ(ev[0]["messageId"], m["id"]);
  EXPECT_EQ(ev[0]["channelId"], channel);
  // Deleting twice changes nothing; editing a deleted message is refused.
  EXPECT_EQ(server.del(base + "/messages/" + m["id"].get<std::string>(), julien.access_token).status, 204);
  // Read from the same seq as above, so a count still at one shows that the second delete made no
  // event.
  EXPECT_EQ(events_after(camille, seq)["events"].size(), 1u);
  EXPECT_EQ(server.patch(base + "/messages/" + m["id"].get<std::string>(), {{"content", "x"}}, julien.access_token).status, 422);
}

TEST_F(MessagesTest, ReactionsAreIdempotent) {
  json m = send(julien, "réagissez");
  std::string path = base + "/messages/" + m["id"].get<std::string>() + "/reactions";
  long seq = server.get(base, camille.access_token).json()["eventsSeq"];
  // Three posts in total with the one below, but Camille's second adds nothing: the count is 2,
  // not 3, and only two events follow.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(server.post(path, {{"emoji", "👍"}}, camille.access_token).status, 200);
  EXPECT_EQ(server.post(path, {{"emoji", "👍"}}, julien.access_token).status, 200);
  json stored = server.get(base + "/messages", camille.access_token).json()["messages"][0]["reactions"];
  EXPECT_EQ(stored, json::array({{{"emoji", "👍"}, {"count", 2}, {"actorIds", {camille.user_id, julien.user_id}}}}));
  json ev = events_after(camille, seq)["events"];
  ASSERT_EQ(ev.size(), 2u);
  // Compared as a whole object, so an extra field in the event would fail the test too. The first
  // event after seq has the number seq + 1.
  EXPECT_EQ(ev[0], json({{"type", "reaction_added"}, {"channelId", channel}, {"messageId", m["id"]},
                         {"emoji", "👍"}, {"actorId", camille.user_id}, {"seq", seq + 1}}));
  // Removal: the emoji is percent-encoded in the path; a second removal is a no-op.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(server.del(path + "/%F0%9F%91%8D", camille.access_token).status, 200);
  stored = server.get(base + "/messages", camille.access_token).json()["messages"][0]["reactions"];
  EXPECT_EQ(stored, json::array({{{"emoji", "👍"}, {"count", 1}, {"actorIds", {julien.user_id}}}}));
  // Counts from the original seq: two additions and one removal make three, so the second delete
  // added no event.
  ev = events_after(camille, seq)["events"];
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[2]["type"], "reaction_removed");
}

TEST_F(MessagesTest, PinsAndTheirEvents) {
  json m = send(julien, "à épingler");
  std::string path = base + "/messages/" + m["id"].get<std::string>() + "/pin";
  long seq = server.get(base, camille.access_token).json()["eventsSeq"];
  EXPECT_EQ(server.post(path, json::object(), camille.access_token).status, 200);
  // Pinning a pinned message succeeds but adds neither a second pin nor an event; with the unpin
  // below that leaves two events.
  EXPECT_EQ(server.post(path, json::object(), camille.access_token).status, 200);
  auto pins = server.get(base + "/pins", julien.access_token).json()["pins"];
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0]["message"]["id"], m["id"]);
  EXPECT_EQ(pins[0]["message"]["pinned"], true);
  EXPECT_EQ(server.del(path, camille.access_token).status, 200);
  EXPECT_EQ(server.get(base + "/pins", julien.access_token).json()["pins"].size(), 0u);
  json ev = events_after(camille, seq)["events"];
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["type"], "message_pinned");
  EXPECT_EQ(ev[1]["type"], "message_unpinned");
}

TEST_F(MessagesTest, ThreadRepliesStayOutOfTheChannelListAndCountOnTheRoot) {
  json root = send(camille, "question ?");
  long seq = server.get(base, camille.access_token).json()["eventsSeq"];
  json reply = send(julien, "réponse", {{"parent_id", root["id"]}});
  EXPECT_EQ(reply["parentId"], root["id"]);
  auto page = server.get(base + "/messages", camille.access_token).json()["messages"];
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]["threadRepliesCount"], 1);
  // With parent_id the list holds the replies alone, without the root.
  auto thread = server.get(base + "/messages?parent_id=" + root["id"].get<std::string>(), camille.access_token).json();
  ASSERT_EQ(thread["messages"].size(), 1u);
  EXPECT_EQ(thread["messages"][0]["id"], reply["id"]);
  json ev = events_after(camille, seq)["events"];
  // One reply makes two events in a fixed order: the reply itself, then the root with its new
  // count, so a client showing only roots can update it.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0]["type"], "new_message");
  EXPECT_EQ(ev[0]["message"]["parentId"], root["id"]);
  EXPECT_EQ(ev[1]["type"], "message_updated");
  EXPECT_EQ(ev[1]["message"]["threadRepliesCount"], 1);
  // A reply to a reply is refused.
  EXPECT_EQ(server.post(base + "/messages", {{"content", "x"}, {"parent_id", reply["id"]}}, camille.access_token).status, 422);
}

TEST_F(MessagesTest, VisibleToReachesOnlyThatUser) {
  // The author is Camille, yet she is not shown the message: visibility follows visible_to, not
  // authorship.
  auto posted = server.admin_post("/admin/messages", {{"channel_id", channel}, {"user_id", camille.user_id},
                                                      {"content", "pour Julien seulement"},
                                                      {"visible_to", julien.user_id}});
  ASSERT_EQ(posted.status, 201) << posted.body;
  std::string mid = posted.json()["id"];
  EXPECT_EQ(server.get(base + "/messages", julien.access_token).json()["messages"].size(), 1u);
  EXPECT_EQ(server.get(base + "/messages", camille.access_token).json()["messages"].size(), 0u);
  EXPECT_EQ(server.get(base, camille.access_token).json()["messages"].size(), 0u);
  auto julien_events = events_after(julien, 0)["events"];
  auto camille_events = events_after(camille, 0)["events"];
  // The type is tested first because other events may have no message, and indexing a const json
  // by a missing key is undefined behaviour.
  auto has_message = [&](const json& events) {
    for (auto& e : events)
      if (e["type"] == "new_message" && e["message"]["id"] == mid) return true;
    return false;
  };
  EXPECT_TRUE(has_message(julien_events));
  EXPECT_FALSE(has_message(camille_events));
  // 404 rather than 403, so the answer does not tell Camille that the message exists.
  EXPECT_EQ(server.post(base + "/messages/" + mid + "/reactions", {{"emoji", "👍"}}, camille.access_token).status, 404);
  EXPECT_EQ(server.get(base, julien.access_token).json()["messages"][0]["metadata"]["visible_to"], julien.user_id);
}

TEST_F(MessagesTest, UnreadCountsFollowMessagesMentionsAndMarkRead) {
  send(camille, "un");
  json mention = send(camille, "deux @[Julien Bernard](" + julien.user_id + ")");
  auto counts = server.get("/velnix/api/v1/unread_counts", julien.access_token).json();
  // Both messages count as unread, and one of them as a mention as well; the sender's own messages
  // do not count for her.
  EXPECT_EQ(counts["unreadCounts"][channel], 2);
  EXPECT_EQ(counts["mentionCounts"][channel], 1);
  EXPECT_EQ(server.get("/velnix/api/v1/unread_counts", camille.access_token).json()["unreadCounts"][channel], 0);
  // Marking the last message as read covers the earlier one too, so both counters drop to zero.
  ASSERT_EQ(server.post(base + "/mark_read", {{"message_id", mention["id"]}}, julien.access_token).status, 200);
  counts = server.get("/velnix/api/v1/unread_counts", julien.access_token).json();
  EXPECT_EQ(counts["unreadCounts"][channel], 0);
  EXPECT_EQ(counts["mentionCounts"][channel], 0);
  EXPECT_EQ(server.get(base, julien.access_token).json()["lastReadMessageId"], mention["id"]);
  auto activity = server.get("/velnix/api/v1/activity?limit=5", julien.access_token).json()["items"];
  // The mention stays in the activity list after being read; the fatal check protects the index
  // that follows.
  ASSERT_FALSE(activity.empty());
  EXPECT_EQ(activity[0]["kind"], "mention");
  EXPECT_EQ(activity[0]["channelId"], channel);
}

TEST_F(MessagesTest, MembershipPreferencesAndFavourite) {
  auto res = server.patch(base + "/membership", {{"notification_preference", "muted"}}, julien.access_token);
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.json()["notificationPreference"], "muted");
  // Each patch names one field. The read below expects all of them together, so a patch must not
  // reset what an earlier one set.
  EXPECT_EQ(server.patch(base + "/membership", {{"section", "Projets"}}, julien.access_token).status, 200);
  EXPECT_EQ(server.patch(base + "/membership", {{"hidden", true}}, julien.access_token).status, 200);
  EXPECT_EQ(server.post(base + "/membership/favorite", json::object(), julien.access_token).json()["isFavorite"], true);
  json c = server.get(base, julien.access_token).json()["channel"];
  EXPECT_EQ(c["notificationPreference"], "muted");
  EXPECT_EQ(c["section"], "Projets");
  EXPECT_EQ(c["hidden"], true);
  EXPECT_EQ(c["isFavorite"], true);
  // An empty section clears the value: it is read back as null, not as an empty string.
  EXPECT_EQ(server.patch(base + "/membership", {{"section", ""}}, julien.access_token).status, 200);
  EXPECT_TRUE(server.get(base, julien.access_token).json()["channel"]["section"].is_null());
  // Camille's view is her own.
  EXPECT_EQ(server.get(base, camille.access_token).json()["channel"]["isFavorite"], false);
}

TEST_F(MessagesTest, MembersAddAndRemove) {
  std::string thomas = server.user_id("thomas");
  auto added = server.post(base + "/add_member", {{"member_id", thomas}}, camille.access_token);
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.json()["member"]["id"], thomas);
  EXPECT_EQ(added.json()["member"]["role"], "member");
  EXPECT_EQ(server.get(base + "/members", julien.access_token).json()["members"].size(), 3u);
  EXPECT_EQ(server.del(base + "/remove_member?member_id=" + thomas, camille.access_token).status, 204);
  EXPECT_EQ(server.get(base + "/members", julien.access_token).json()["members"].size(), 2u);
  json ev = events_after(camille, 0)["events"];
  // Keeps size() - 2 from wrapping below zero. Counting from the end skips any events that earlier
  // steps left in the channel.
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[ev.size() - 2]["type"], "member_joined");
  EXPECT_EQ(ev[ev.size() - 1]["type"], "member_left");
}

TEST(DirectsTest, DirectIsReusedAndTheAgentAnswers) {
  TestServer server;
  Session camille = server.sign_in("camille");
  std::string orion = server.user_id("orion");
  auto first = server.post("/velnix/api/v1/directs", {{"participant_ids", {orion}}}, camille.access_token);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["channelType"], "direct");
  EXPECT_EQ(first.json()["name"], "Orion");
  EXPECT_EQ(first.json()["otherMemberId"], orion);
  EXPECT_EQ(first.json()["otherMemberType"], "Agents::Agent");
  std::string id = first.json()["id"];
  EXPECT_EQ(server.post("/velnix/api/v1/directs", {{"participant_ids", {orion}}}, camille.access_token).json()["id"], id);
  ASSERT_EQ(server.post("/velnix/api/v1/channels/" + id + "/messages", {{"content", "Salut Orion"}}, camille.access_token).status, 201);
  json last;
  // The agent answers in its own time, so the newest message is polled every 100 ms, for about
  // four seconds of waiting at most. Without an answer, last stays Camille's message and the
  // checks below fail.
  for (int i = 0; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto msgs = server.get("/velnix/api/v1/channels/" + id + "/messages?limit=1", camille.access_token).json()["messages"];
    last = msgs[0];
    if (last["senderId"] == orion) break;
  }
  EXPECT_EQ(last["senderId"], orion);
  EXPECT_EQ(last["messageType"], "agent_response");
  EXPECT_EQ(last["senderActorType"], "bot");
}

}  // namespace
