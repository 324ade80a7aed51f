// Creating channels, project channels and direct conversations: validation with the messages
// the dialogs show, membership, and the events that make the channel appear for every member.
#include <gtest/gtest.h>

#include "domain/publisher.h"
#include "domain/workspace.h"
#include "seed/seed.h"
#include "storage/schema.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// One server and its database serve the whole suite, so channels and conversations made by one
// test are still there for the next. Tests must therefore compare with a state they read
// themselves and not expect an empty instance. Signing in happens once, before the first test.
class CreationApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    julien = server->sign_in("julien");
    orion = server->user_id("orion");
  }
  static void TearDownTestSuite() { delete server; }
  // Counts through the admin listing, which is read without a member's token, so the figure does
  // not depend on which channels Camille belongs to.
  static std::size_t channel_count() { return server->admin_get("/admin/channels").json()["channels"].size(); }

  static TestServer* server;
  static Session camille, julien;
  static std::string orion;
};
TestServer* CreationApiTest::server;
Session CreationApiTest::camille, CreationApiTest::julien;
std::string CreationApiTest::orion;

// n counts copies of s, not bytes: repeat("é", 81) is 81 characters but 162 bytes in UTF-8, which
// tells a limit on characters from a limit on bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sends each refused body as Camille, then checks that the number of channels has not moved. The
// exact French text matters because it is what the dialogs display.
TEST_F(CreationApiTest, BadNamesAreRefusedWithTheDialogsMessageAndCreateNothing) {
  struct Case {
    std::string path;
    json body;
    std::string message;
  };
  // A name of spaces or a tab gets the same answer as a missing one, so trimming comes before the
  // check. 81 and 1001 are the first lengths over the limits of 80 and 1000. Julien's id is a real
  // user but not an agent, so it is refused like a missing agent_id. Camille alone as participant
  // is told to pick another person, since the caller does not count.
  std::vector<Case> cases = {
      {"/velnix/api/v1/channels", {{"name", "   "}}, "Le nom est requis"},
      {"/velnix/api/v1/channels", json::object(), "Le nom est requis"},
      {"/velnix/api/v1/channels", {{"name", repeat("é", 81)}}, "Le nom ne doit pas dépasser 80 caractères"},
      {"/velnix/api/v1/channels", {{"name", repeat("a", 20000)}}, "Le nom ne doit pas dépasser 80 caractères"},
      {"/velnix/api/v1/channels", {{"name", "ok"}, {"description", repeat("d", 1001)}},
       "La description ne doit pas dépasser 1000 caractères"},
      {"/velnix/api/v1/channels", {{"name", "ok"}, {"member_ids", {"0000aaaa-0000-4000-8000-000000000000"}}},
       "Un des membres choisis n’existe pas"},
      {"/velnix/api/v1/project_channels", {{"name", "\t"}, {"agent_id", orion}}, "Le nom est requis"},
      {"/velnix/api/v1/project_channels", {{"name", repeat("x", 81)}, {"agent_id", orion}},
       "Le nom ne doit pas dépasser 80 caractères"},
      {"/velnix/api/v1/project_channels", {{"name", "Projet"}}, "Choisissez un agent pour ce projet"},
      {"/velnix/api/v1/project_channels", {{"name", "Projet"}, {"agent_id", julien.user_id}},
       "Choisissez un agent pour ce projet"},
      {"/velnix/api/v1/directs", {{"participant_ids", json::array()}}, "Choisissez au moins une personne"},
      {"/velnix/api/v1/directs", {{"participant_ids", {camille.user_id}}}, "Choisissez au moins une autre personne"},
      {"/velnix/api/v1/directs", {{"participant_ids", {"0000aaaa-0000-4000-8000-000000000000"}}},
       "Un des participants choisis n’existe pas"},
  };
  // Taken just before the loop because other tests may already have added channels to the shared
  // server.
  std::size_t before = channel_count();
  for (auto& c : cases) {
    auto res = server->post(c.path, c.body, camille.access_token);
    // EXPECT lets the remaining cases run after a failure. The substr calls keep the
    // 20000-character name from flooding the output.
    EXPECT_EQ(res.status, 422) << c.path << " " << c.body.dump().substr(0, 100) << " " << res.body.substr(0, 200);
    EXPECT_EQ(res.json()["error"], "invalid");
    EXPECT_EQ(res.json()["message"], c.message) << c.body.dump().substr(0, 100);
  }
  EXPECT_EQ(channel_count(), before);
}

// The spaces around the name are removed before its length is judged: 83 characters are sent, 80
// remain. Camille is listed in member_ids although she is the creator, and must be counted once
// and stay owner, which gives 2 members and not 3.
TEST_F(CreationApiTest, AChannelKeepsItsTrimmedNameAndItsMembers) {
  // 80 accented letters are 160 bytes but 80 characters: accepted.
  auto res = server->post("/velnix/api/v1/channels",
                          {{"name", "  " + repeat("é", 80) + " "}, {"description", "Pour tester"},
                           {"channel_type", "private"}, {"member_ids", {julien.user_id, camille.user_id}}},
                          camille.access_token);
  ASSERT_EQ(res.status, 201) << res.body;
  json c = res.json();
  EXPECT_EQ(c["name"], repeat("é", 80));
  EXPECT_EQ(c["channelType"], "private");
  EXPECT_EQ(c["memberRole"], "owner");
  EXPECT_EQ(c["membershipsCount"], 2);
  // Asked with Julien's token on a private channel, so the request relies on the membership he
  // received at creation.
  json members = server->get("/velnix/api/v1/channels/" + c["id"].get<std::string>() + "/members", julien.access_token).json();
  ASSERT_EQ(members["members"].size(), 2u);
}

// The people in the conversation are the caller plus participant_ids, whatever their order.
// Camille with {Julien, Sophie} and Julien with {Camille, Sophie} are the same three people, so
// both requests must return the same id.
TEST_F(CreationApiTest, ADirectConversationIsFoundAgainWhoeverStartsIt) {
  std::string sophie = server->user_id("sophie");
  auto first = server->post("/velnix/api/v1/directs", {{"participant_ids", {julien.user_id, sophie}}}, camille.access_token);
  ASSERT_EQ(first.status, 200) << first.body;
  std::string id = first.json()["id"];
  auto again = server->post("/velnix/api/v1/directs", {{"participant_ids", {sophie, julien.user_id}}}, camille.access_token);
  EXPECT_EQ(again.json()["id"], id);
  auto from_julien =
      server->post("/velnix/api/v1/directs", {{"participant_ids", {camille.user_id, sophie}}}, julien.access_token);
  EXPECT_EQ(from_julien.json()["id"], id);
  // A conversation with fewer people is another one.
  auto pair = server->post("/velnix/api/v1/directs", {{"participant_ids", {sophie}}}, julien.access_token);
  EXPECT_NE(pair.json()["id"], id);
  EXPECT_EQ(pair.json()["channelType"], "direct");
  EXPECT_EQ(pair.json()["name"], "Sophie Leroy");
}

// Keeps the events addressed to users and drops those addressed to channels. It reports everyone
// as offline.
class Recorder : public EventSink {
 public:
  void channel_event(const std::string&, const ordered_json&, const std::optional<std::string>&) override {}
  void user_event(const std::string& u, const ordered_json& e) override { users.emplace_back(u, e); }
  void revoke_channel(const std::string&, const std::string&) override {}
  bool is_online(const std::string&) override { return false; }
  std::vector<std::pair<std::string, ordered_json>> users;
  // Keyed by user id, so a second channel_added for the same user replaces the first. The size is
  // a number of people reached, not a number of events.
  std::map<std::string, ordered_json> added() const {
    std::map<std::string, ordered_json> out;
    for (auto& [u, e] : users)
      if (e["type"] == "channel_added") out[u] = e;
    return out;
  }
};

// The domain layer on an in-memory database, with no HTTP server, and a new one for each test.
// Member order matters: publisher takes db, and ws takes db, clock and publisher, so these must be
// built first.
struct World {
  storage::Database db{":memory:"};
  Clock clock;
  Publisher publisher{db, 1000};
  Workspace ws{db, clock, publisher};
  Recorder sink;
  std::string camille, julien, sophie, aria;
  // The tables must exist before the seed fills them. The sink is attached after the seed, so the
  // recorder starts empty and holds only what the test itself causes. The four lookups are
  // dereferenced unchecked and rely on the demo seed having these usernames.
  World() {
    storage::ensure_schema(db);
    seed::apply(ws, "demo", 7);
    publisher.set_sink(&sink);
    camille = ws.find_user_by_username("camille")->id;
    julien = ws.find_user_by_username("julien")->id;
    sophie = ws.find_user_by_username("sophie")->id;
    aria = ws.find_user_by_username("aria")->id;
  }
};

// member_ids names two people, yet three events are expected: the creator is told as well.
TEST(CreationEvents, EveryNewMemberHearsOfTheChannelAsTheySeeIt) {
  World w;
  Channel c = w.ws.create_channel(w.camille, {.name = "atelier", .member_ids = {w.julien, w.sophie}});
  auto added = w.sink.added();
  ASSERT_EQ(added.size(), 3u);
  for (auto& who : {w.camille, w.julien, w.sophie}) {
    EXPECT_EQ(added[who]["channel"]["id"], c.id);
    EXPECT_EQ(added[who]["channel"]["membershipsCount"], 3);
  }
  // The same channel carries a different memberRole for each recipient, so one payload cannot be
  // shared between them.
  EXPECT_EQ(added[w.camille]["channel"]["memberRole"], "owner");
  EXPECT_EQ(added[w.julien]["channel"]["memberRole"], "member");
}

// Relies on the seed having no direct conversation between Julien and Sophie; otherwise the first
// call would find it and announce nothing.
TEST(CreationEvents, ANewDirectIsAnnouncedOnceAndNotAgainWhenFound) {
  World w;
  Channel dm = w.ws.find_or_create_direct(w.julien, {w.sophie});
  auto added = w.sink.added();
  ASSERT_EQ(added.size(), 2u);
  // Each side sees the conversation under the other's name.
  EXPECT_EQ(added[w.julien]["channel"]["name"], "Sophie Leroy");
  EXPECT_EQ(added[w.sophie]["channel"]["name"], "Julien Bernard");
  // Clearing the recorder isolates the second call. The check that follows looks at users and not
  // at added(), so a user event of another type would fail it too.
  w.sink.users.clear();
  EXPECT_EQ(w.ws.find_or_create_direct(w.sophie, {w.julien}).id, dm.id);
  EXPECT_TRUE(w.sink.users.empty());
}

}  // namespace
