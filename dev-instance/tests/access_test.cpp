// Who may read and write what: bearer tokens, channel membership, private channels, CORS.
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Checks over HTTP which calls the server refuses and which it lets through. One server is started
// for the whole suite, with camille and lea signed in and one private and one public channel
// looked up; the tests then send requests with the right, the wrong or no credentials and compare
// status codes. As they share that server, a test that changes membership puts it back before it
// ends. Outcomes are cross-checked through the admin interface where a status alone would not
// prove that nothing changed. The last test builds its own instance, since it needs different
// options.
class AccessTest : public ::testing::Test {
 protected:
  // Runs once before the first test. The server has to exist before the sign-ins and lookups,
  // which are requests to it.
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    lea = server->sign_in("lea");
    direction = server->channel_id("équipe-direction");  // private: camille and julien
    recrutement = server->channel_id("recrutement");     // public: lea and sophie
  }
  static void TearDownTestSuite() { delete server; }

  static TestServer* server;
  static Session camille, lea;
  static std::string direction, recrutement;
};
// Static members need a definition outside the class. The pointer stays null until SetUpTestSuite
// fills it, so nothing may use it earlier.
TestServer* AccessTest::server;
Session AccessTest::camille, AccessTest::lea;
std::string AccessTest::direction, AccessTest::recrutement;

TEST_F(AccessTest, EveryApiPathButTheConfigNeedsAToken) {
  for (std::string path : std::vector<std::string>{"/velnix/api/v1/channels", "/velnix/api/v1/me", "/velnix/api/v1/unread_counts",
                           "/velnix/api/v1/directs", "/velnix/api/v1/actors/agents", "/velnix/api/v1/activity",
                           "/velnix/api/v1/settings", "/velnix/api/v1/channels/" + direction}) {
    // Three kinds of bad credentials per path: no header at all, a bearer token the server never
    // issued, and another authorization scheme. Each has to end in 401, not in a 403 or a 404 that
    // would say something about the path.
    EXPECT_EQ(server->get(path).status, 401) << path;
    EXPECT_EQ(server->get(path, "not-a-token").status, 401) << path;
    auto res = server->raw("GET", path, "", {{"Authorization", "Basic abc"}});
    EXPECT_EQ(res.status, 401) << path;
    EXPECT_EQ(res.json()["error"], "unauthorized");
  }
}

// lea is signed in with a valid token but is not in this private channel, so the answer expected
// is 403 and not the 401 of the test above.
TEST_F(AccessTest, NonMemberIsRefusedOnEveryChannelOperation) {
  std::string base = "/velnix/api/v1/channels/" + direction;
  // Read through the admin interface, since lea cannot read the channel herself. The page is kept
  // whole to be compared after the refused requests.
  auto page = server->admin_get("/admin/channels/" + direction + "/messages").json();
  // An existing message id, so that a refusal comes from membership and not from a message that
  // cannot be found.
  std::string mid = page["messages"][0]["id"];
  struct Case {
    std::string method, path;
    json body;
  };
  // Reads, writes and membership changes alike. The last two matter most: an outsider can neither
  // join a private channel by its id nor add herself as a member. A nullptr body becomes a JSON
  // null and stands for "send no body".
  std::vector<Case> cases = {
      {"GET", base, nullptr},
      {"GET", base + "/messages", nullptr},
      {"POST", base + "/messages", {{"content", "intrus"}}},
      {"PATCH", base + "/messages/" + mid, {{"content", "modifié"}}},
      {"DELETE", base + "/messages/" + mid, nullptr},
      {"POST", base + "/messages/" + mid + "/reactions", {{"emoji", "👍"}}},
      {"POST", base + "/messages/" + mid + "/pin", nullptr},
      {"GET", base + "/members", nullptr},
      {"GET", base + "/pins", nullptr},
      {"GET", base + "/events?since_seq=0", nullptr},
      {"POST", base + "/mark_read", {{"message_id", mid}}},
      {"PATCH", base + "/membership", {{"hidden", true}}},
      {"POST", base + "/join", nullptr},
      {"POST", base + "/add_member", {{"member_id", lea.user_id}}},
  };
  for (auto& c : cases) {
    // Called directly because the method varies from case to case. A null body is turned into an
    // empty string, since dump() would send the text "null".
    auto res = http_request(c.method, server->url(c.path), c.body.is_null() ? "" : c.body.dump(),
                            {{"Authorization", "Bearer " + lea.access_token}});
    EXPECT_EQ(res.status, 403) << c.method << " " << c.path << " " << res.body;
  }
  // A 403 could still hide a write made before the check. The same page as before shows that no
  // message was added, edited, deleted or given a reaction.
  auto after = server->admin_get("/admin/channels/" + direction + "/messages").json();
  EXPECT_EQ(after, page);
  // The channel list must not reveal the channel either.
  json lea_channels = server->get("/velnix/api/v1/channels", lea.access_token).json();
  for (auto& c : lea_channels["channels"])
    EXPECT_NE(c["id"], direction);
}

// Browsing shows that a public channel exists; reading it still takes membership. camille goes
// from outsider to member and back, with the same GET answering 403, 200 and 403.
TEST_F(AccessTest, PublicChannelCanBeBrowsedAndJoined) {
  auto browse = server->get("/velnix/api/v1/channels?browse=public", camille.access_token).json()["channels"];
  bool listed = false;
  for (auto& c : browse) listed |= c["id"] == recrutement;
  EXPECT_TRUE(listed);
  EXPECT_EQ(server->get("/velnix/api/v1/channels/" + recrutement, camille.access_token).status, 403);
  EXPECT_EQ(server->post("/velnix/api/v1/channels/" + recrutement + "/join", json::object(), camille.access_token).status, 200);
  auto snap = server->get("/velnix/api/v1/channels/" + recrutement, camille.access_token);
  ASSERT_EQ(snap.status, 200);
  // lea and sophie were there already, so camille's joining makes three.
  EXPECT_EQ(snap.json()["channel"]["membershipsCount"], 3);
  // Leaving is part of the check and also restores the membership the other tests of the suite
  // start from.
  EXPECT_EQ(server->del("/velnix/api/v1/channels/" + recrutement + "/leave", camille.access_token).status, 204);
  EXPECT_EQ(server->get("/velnix/api/v1/channels/" + recrutement, camille.access_token).status, 403);
}

TEST_F(AccessTest, OnlyTheSenderEditsAndOnlyOwnersAdminister) {
  std::string general = server->channel_id("général");
  auto sent = server->post("/velnix/api/v1/channels/" + general + "/messages", {{"content", "à moi"}}, lea.access_token);
  ASSERT_EQ(sent.status, 201);
  std::string mid = sent.json()["id"];
  // camille owns the channel, yet may not edit what lea wrote: editing belongs to the sender,
  // whatever the role of the caller.
  auto edit = server->patch("/velnix/api/v1/channels/" + general + "/messages/" + mid, {{"content", "volé"}},
                            camille.access_token);
  EXPECT_EQ(edit.status, 403);
  // camille owns général: she may delete others' messages, lea may not rename or archive it.
  EXPECT_EQ(server->patch("/velnix/api/v1/channels/" + general, {{"name", "x"}}, lea.access_token).status, 403);
  // Sent with raw() because archiving takes no body.
  EXPECT_EQ(server->raw("PATCH", "/velnix/api/v1/channels/" + general + "/archive", "",
                        {{"Authorization", "Bearer " + lea.access_token}}).status, 403);
  EXPECT_EQ(server->del("/velnix/api/v1/channels/" + general, lea.access_token).status, 403);
  // Kept for the end: the message has to exist while the edit is refused, otherwise that refusal
  // would prove nothing.
  EXPECT_EQ(server->del("/velnix/api/v1/channels/" + general + "/messages/" + mid, camille.access_token).status, 204);
}

// A preflight carries no token, so it has to be answered before authentication. A 401 here would
// make a browser drop the real request.
TEST_F(AccessTest, CorsPreflightAndHeaders) {
  auto pre = server->raw("OPTIONS", "/velnix/api/v1/channels", "",
                         {{"Origin", "app://main"}, {"Access-Control-Request-Method", "POST"},
                          {"Access-Control-Request-Headers", "authorization,content-type"}});
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.header("access-control-allow-origin"), "app://main");
  for (const char* h : {"Authorization", "Content-Type", "X-CSRF-Token"})
    EXPECT_NE(pre.header("access-control-allow-headers").find(h), std::string::npos) << h;
  for (const char* m : {"GET", "POST", "PATCH", "DELETE"})
    EXPECT_NE(pre.header("access-control-allow-methods").find(m), std::string::npos) << m;
  // The preflight alone is not enough: browsers check the allow-origin header on the actual
  // response too.
  auto res = server->raw("GET", "/velnix/api/v1/me", "", {{"Origin", "app://main"}, {"Authorization", "Bearer " + camille.access_token}});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.header("access-control-allow-origin"), "app://main");
}

// Without the secret, with a wrong one, or with a user's valid bearer token, the answer is 403:
// being signed in gives no right here. admin_get, which goes through the test server, gets 200.
TEST_F(AccessTest, ControlInterfaceNeedsTheSecret) {
  EXPECT_EQ(http_request("GET", server->url("/admin/users")).status, 403);
  EXPECT_EQ(http_request("GET", server->url("/admin/users"), "", {{"X-Admin-Secret", "wrong"}}).status, 403);
  EXPECT_EQ(http_request("GET", server->url("/admin/users"), "", {{"Authorization", "Bearer " + camille.access_token}}).status, 403);
  EXPECT_EQ(server->admin_get("/admin/users").status, 200);
}

TEST(AccessWithoutSecret, ControlInterfaceIsAbsent) {
  InstanceOptions options;
  options.admin_secret = "";
  // TestServer puts a secret in when none is given; build the instance by hand instead.
  boost::asio::io_context io;
  // The instance keeps a reference to this io_context and is declared after it, so it is destroyed
  // first.
  Instance instance(io, options);
  unsigned short port = instance.start();
  // The request below blocks this thread until it is answered, so the server has to run on another
  // one.
  std::thread t([&] { io.run(); });
  auto res = http_request("GET", "http://127.0.0.1:" + std::to_string(port) + "/admin/users", "", {{"X-Admin-Secret", ""}});
  // 404 and not the 403 of the test above: the path is answered as if it did not exist.
  EXPECT_EQ(res.status, 404);
  // Posted so that the instance is stopped on the thread that runs it. io.stop() then makes run()
  // return; without it the join below could wait forever.
  boost::asio::post(io, [&] {
    instance.stop();
    io.stop();
  });
  // The thread and the posted work hold references to local variables, so it must end before they
  // go out of scope.
  t.join();
}

}  // namespace
