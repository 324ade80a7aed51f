// Hostile and broken input: clear 4xx answers and nothing stored.
#include <gtest/gtest.h>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Sends hand-written requests to one test server and checks the answer and, for refused ones, that
// stored state is unchanged. The server, one signed-in user and one channel are set up once and
// shared by all the tests, so what one test stores is still there for the next. Tests that expect
// no change therefore take their own baseline just before acting. The other two send input that
// must be accepted and read it back.
class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    general = server->channel_id("général");
  }
  static void TearDownTestSuite() { delete server; }
  // Reads the channel through the admin route, so the comparisons do not rest on what Camille's
  // own view shows.
  json truth() { return server->admin_get("/admin/channels/" + general + "/messages").json(); }

  static TestServer* server;
  static Session camille;
  static std::string general;
};
// Static data members declared in the class need a definition outside it, or the link fails.
TestServer* InputTest::server;
Session InputTest::camille;
std::string InputTest::general;

TEST_F(InputTest, RefusedRequestsChangeNothing) {
  std::string base = "/velnix/api/v1/channels/" + general;
  // Needs at least one message in the channel: on an empty list the lookup gives null, and turning
  // null into a string throws.
  std::string mid = truth()["messages"][0]["id"];
  struct Case {
    std::string method, path, body;
    std::vector<long> statuses;
  };
  // 400 is for a body that is not a JSON object, or a limit or escape that cannot be decoded; 422
  // for an object with an unacceptable field; 404 for a path, parent, member or read-mark id that
  // names nothing; 405 for the wrong method. An email_digest_interval of 7 is refused here, while
  // 240 passes in SettingsKeepValidChanges.
  std::vector<Case> cases = {
      {"POST", base + "/messages", "{\"content\": \"oops\"", {400}},
      {"POST", base + "/messages", "[1,2]", {400}},
      {"POST", base + "/messages", "\"texte\"", {400}},
      {"POST", base + "/messages", "{\"content\": 42}", {422}},
      {"POST", base + "/messages", "{\"content\": null}", {422}},
      {"POST", base + "/messages", "{\"content\": \"   \"}", {422}},
      {"POST", base + "/messages", "{}", {422}},
      {"POST", base + "/messages", "{\"content\": \"x\", \"parent_id\": 7}", {422}},
      {"POST", base + "/messages", "{\"content\": \"x\", \"parent_id\": \"0000aaaa-0000-4000-8000-000000000000\"}", {404}},
      {"POST", base + "/messages", "{\"content\": \"x\", \"client_id\": [\"a\"]}", {422}},
      {"POST", base + "/messages", "{\"content\": \"x\", \"attachment_ids\": \"abc\"}", {422}},
      {"POST", base + "/messages", "{\"content\": \"x\", \"attachment_ids\": [\"abcd\"]}", {422}},
      {"POST", base + "/messages/" + mid + "/reactions", "{\"emoji\": \"\"}", {422}},
      {"POST", base + "/messages/" + mid + "/reactions", "{\"emoji\": \"a b\"}", {422}},
      {"POST", base + "/messages/" + mid + "/reactions", "{\"emoji\": true}", {422}},
      {"PATCH", base + "/messages/" + mid, "{\"content\": {}}", {422}},
      {"PATCH", base, "{\"name\": \"\"}", {422}},
      {"PATCH", base, "{\"name\": 3}", {422}},
      {"PATCH", base + "/membership", "{\"notification_preference\": \"loud\"}", {422}},
      {"PATCH", base + "/membership", "{\"hidden\": \"yes\"}", {422}},
      {"POST", base + "/mark_read", "{\"message_id\": \"../../etc/passwd\"}", {404}},
      {"POST", base + "/add_member", "{\"member_id\": \"0000aaaa-0000-4000-8000-000000000000\"}", {404}},
      {"POST", "/velnix/api/v1/channels", "{\"name\": \"x\", \"channel_type\": \"galaxy\"}", {422}},
      {"POST", "/velnix/api/v1/channels", "{\"name\": \"x\", \"member_ids\": [\"X'; DROP TABLE users;--\"]}", {422}},
      {"POST", "/velnix/api/v1/directs", "{\"participant_ids\": []}", {422}},
      {"PATCH", "/velnix/api/v1/settings", "{\"dnd_start\": \"25:00\"}", {422}},
      {"PATCH", "/velnix/api/v1/settings", "{\"email_digest_interval\": 7}", {422}},
      {"GET", "/velnix/api/v1/channels/..%2F..%2Fetc", "", {404}},
      {"GET", "/velnix/api/v1/channels/ABCDEF", "", {404}},
      {"GET", "/velnix/api/v1/channels/0000aaaa-0000-4000-8000-000000000000", "", {404}},
      {"GET", base + "/messages?before=..%2Fx", "", {404}},
      {"GET", base + "/messages?limit=abc", "", {400}},
      {"DELETE", base + "/messages/" + mid + "/reactions/%ZZ", "", {400}},
      {"DELETE", "/velnix/api/v1/channels/%00", "", {404}},
      {"PUT", base, "{}", {405}},
      {"GET", "/velnix/api/v1/nowhere", "", {404}},
  };
  json before = truth();
  // Some cases aim at settings and channel creation, which truth() does not cover, so those get
  // baselines of their own.
  json settings_before = server->get("/velnix/api/v1/settings", camille.access_token).json();
  long channels_before = server->get("/velnix/api/v1/channels", camille.access_token).json()["channels"].size();
  for (auto& c : cases) {
    auto res = http_request(c.method, server->url(c.path), c.body,
                            {{"Authorization", "Bearer " + camille.access_token}, {"Content-Type", "application/json"}});
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), res.status), c.statuses.end())
        << c.method << " " << c.path << " " << c.body << " -> " << res.status << " " << res.body;
    // json() parses without exceptions: a body that is not JSON gives a discarded value, for which
    // contains() is false, so the check fails with a message instead of throwing.
    EXPECT_TRUE(res.json().contains("error")) << c.method << " " << c.path << ": " << res.body;
  }
  // Compared once after the loop, so a mismatch shows that some case changed the channel but not
  // which one.
  EXPECT_EQ(truth(), before);
  EXPECT_EQ(server->get("/velnix/api/v1/settings", camille.access_token).json(), settings_before);
  EXPECT_EQ(static_cast<long>(server->get("/velnix/api/v1/channels", camille.access_token).json()["channels"].size()),
            channels_before);
  EXPECT_EQ(server->get("/velnix/api/v1/me", camille.access_token).status, 200);
}

TEST_F(InputTest, OversizedBodyGets413) {
  json before = truth();
  // 1,048,586 letters, ten more than 1 MiB; the JSON around them adds 14 bytes, which makes a body
  // of 1,048,600.
  std::string content(1024 * 1024 + 10, 'a');
  std::string body = json{{"content", content}}.dump();
  auto res = http_request("POST", server->url("/velnix/api/v1/channels/" + general + "/messages"), body,
                          {{"Authorization", "Bearer " + camille.access_token}});
  EXPECT_EQ(res.status, 413);
  EXPECT_EQ(res.json()["error"], "payload_too_large");
  EXPECT_EQ(truth(), before);
  // The server keeps serving.
  EXPECT_EQ(server->get("/velnix/api/v1/me", camille.access_token).status, 200);
}

TEST_F(InputTest, MarkupIsStoredAsTextNotInterpreted) {
  std::string hostile = "<img src=x onerror=alert(1)> '); DROP TABLE messages; -- @[x](zz) #[y](ABC)";
  auto res = server->post("/velnix/api/v1/channels/" + general + "/messages", {{"content", hostile}}, camille.access_token);
  ASSERT_EQ(res.status, 201);
  EXPECT_EQ(res.json()["content"], hostile);
  // @[x](zz) has the form of a mention, but zz names no user, so nobody counts as mentioned.
  EXPECT_EQ(res.json()["mentionedActorIds"], json::array());
  EXPECT_EQ(server->get("/velnix/api/v1/channels/" + general + "/messages?limit=1", camille.access_token)
                .json()["messages"][0]["content"],
            hostile);
}

TEST_F(InputTest, SettingsKeepValidChanges) {
  auto res = server->patch("/velnix/api/v1/settings", {{"dnd_enabled", true}, {"dnd_start", "21:30"}, {"email_digest_interval", 240}},
                           camille.access_token);
  ASSERT_EQ(res.status, 200) << res.body;
  json s = server->get("/velnix/api/v1/settings", camille.access_token).json();
  EXPECT_EQ(s["dndEnabled"], true);
  EXPECT_EQ(s["dndStart"], "21:30");
  // dnd_end was not sent, so this expects a value that the patch must leave alone.
  EXPECT_EQ(s["dndEnd"], "08:00");
  EXPECT_EQ(s["emailDigestInterval"], 240);
}

}  // namespace
