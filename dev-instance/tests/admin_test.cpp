// The control interface: acting as users, reading the server's truth, the clock.
#include <gtest/gtest.h>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Drives the control interface from start to finish on a server of its own per test. The first
// test creates a user, a channel, a message, a reply and a reaction, each step using the ids
// returned by the one before, then compares the admin view with what the user API allows. The
// second sends bad input and checks which error status each kind of mistake gets.
TEST(AdminTest, CreatesUsersChannelsAndMessagesAndReadsTheTruth) {
  TestServer server;
  auto user = server.admin_post("/admin/users", {{"username", "nina"}, {"display_name", "Nina Roux"}});
  ASSERT_EQ(user.status, 201) << user.body;
  std::string nina = user.json()["id"];
  std::string camille = server.user_id("camille");
  // member_ids names nina alone; camille belongs to the channel as its creator.
  auto channel = server.admin_post("/admin/channels", {{"name", "labo"}, {"creator_id", camille}, {"member_ids", {nina}}});
  ASSERT_EQ(channel.status, 201) << channel.body;
  std::string cid = channel.json()["id"];
  auto root = server.admin_post("/admin/messages", {{"channel_id", cid}, {"user_id", nina}, {"content", "hello"}});
  ASSERT_EQ(root.status, 201);
  std::string mid = root.json()["id"];
  // parent_id makes this a reply in the thread of nina's message, which raises the reply count
  // checked below.
  server.admin_post("/admin/messages", {{"channel_id", cid}, {"user_id", camille}, {"content", "r"}, {"parent_id", mid}});
  server.admin_post("/admin/messages/" + mid + "/reactions", {{"user_id", camille}, {"emoji", "🚀"}});
  json truth = server.admin_get("/admin/channels/" + cid + "/messages").json();
  ASSERT_EQ(truth["messages"].size(), 2u);
  EXPECT_EQ(truth["messages"][0]["threadRepliesCount"], 1);
  EXPECT_EQ(truth["messages"][0]["reactions"][0]["emoji"], "🚀");
  // The reply accounts for two of the four: its own new_message, then the message_updated of its
  // parent.
  EXPECT_EQ(truth["eventsSeq"], 4);  // new_message, new_message, message_updated, reaction_added
  json unread = server.admin_get("/admin/users/" + camille + "/unread").json();
  // Two messages exist, but the reply is camille's own, so one is left unread for her.
  EXPECT_EQ(unread["unreadCounts"][cid], 1);
  // Nina signs in through the consent page like anybody else.
  Session s = server.sign_in("nina");
  EXPECT_EQ(server.get("/velnix/api/v1/channels/" + cid, s.access_token).status, 200);
  EXPECT_EQ(server.admin_post("/admin/users/" + nina + "/expire_tokens").status, 200);
  // The same token worked two lines up, so the 401 comes from the expiry and not from a bad
  // sign-in.
  EXPECT_EQ(server.get("/velnix/api/v1/channels/" + cid, s.access_token).status, 401);
}

TEST(AdminTest, RefusesBadInput) {
  TestServer server;
  std::string camille = server.user_id("camille");
  struct Case {
    std::string path;
    json body;
    long status;
  };
  // 409 is for a username already taken, 422 for a missing or unacceptable field, 404 for an id
  // that matches nothing, malformed ids included, and 400 for a query parameter that is not a
  // number.
  std::vector<Case> cases = {
      {"/admin/users", {{"username", "camille"}}, 409},
      {"/admin/users", {{"display_name", "x"}}, 422},
      {"/admin/messages", {{"channel_id", "zz"}, {"user_id", camille}, {"content", "x"}}, 404},
      {"/admin/messages", {{"channel_id", server.channel_id("général")}, {"user_id", "../x"}, {"content", "x"}}, 404},
      {"/admin/channels", {{"name", "x"}, {"creator_id", camille}, {"channel_type", "weird"}}, 422},
      {"/admin/clock/advance?seconds=abc", json::object(), 400},
  };
  for (auto& c : cases) EXPECT_EQ(server.admin_post(c.path, c.body).status, c.status) << c.path << " " << c.body;
}

}  // namespace
