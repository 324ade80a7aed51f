// The agent directory and the actor search behind the creation dialogs.
#include <gtest/gtest.h>

#include "domain/actor_search.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Tests the ranking of actors first as a plain function, then through the HTTP endpoints that use
// it. The first tests build users in memory with this helper and compare the order of the names
// that rank_actors returns, with no server involved. The API tests share one server and one
// signed-in user, and rely on the demo data for the agents and people they name. They only read,
// so their order does not matter.
User actor(const std::string& name, const std::string& username, bool agent = false) {
  User u;
  u.id = username;
  u.display_name = name;
  u.username = username;
  u.email = username + "@exemple.fr";
  u.is_agent = agent;
  return u;
}

// Keeps the order, so comparing with a list of names checks the ranking as well as the selection.
std::vector<std::string> names(const std::vector<User>& users) {
  std::vector<std::string> out;
  for (auto& u : users) out.push_back(u.display_name);
  return out;
}

TEST(ActorRanking, PrefixBeforeSubstringThenPeopleBeforeAgentsThenName) {
  // Seven actors, two of them agents. "Jean Dupont" has no "mar" anywhere and must drop out of the
  // first two cases.
  std::vector<User> all = {actor("Marina Roux", "mroux"),      actor("Maria", "maria", true),
                           actor("Anne Marie", "amarie"),      actor("Rosa Amar", "ramar"),
                           actor("Tamara Petit", "tpetit"),    actor("Omar", "omar", true),
                           actor("Jean Dupont", "jdupont")};
  struct Case {
    std::string query;
    bool include_agents;
    std::vector<std::string> expected;
  };
  // A prefix counts at the start of any word: "Anne Marie" matches "mar" through "Marie" and comes
  // before "Marina Roux" by name. Maria is an agent, so she follows both people, yet precedes
  // "Rosa Amar", where "mar" is inside a word. "  JDUP " also shows that surrounding spaces are
  // dropped. "exemple" occurs only in the email addresses, so it finds all five people, ordered by
  // name.
  std::vector<Case> cases = {
      // Words starting with "mar" first (people, then the agent), then names merely containing it.
      {"mar", true, {"Anne Marie", "Marina Roux", "Maria", "Rosa Amar", "Tamara Petit", "Omar"}},
      {"mar", false, {"Anne Marie", "Marina Roux", "Rosa Amar", "Tamara Petit"}},
      // Accents and case do not matter; the username counts as a prefix.
      {"  JDUP ", true, {"Jean Dupont"}},
      {"exemple", false, {"Anne Marie", "Jean Dupont", "Marina Roux", "Rosa Amar", "Tamara Petit"}},
      {"zzz", true, {}},
  };
  // The limit of 20 is above the seven actors, so nothing is cut off here.
  for (auto& c : cases) EXPECT_EQ(names(rank_actors(all, c.query, c.include_agents, 20)), c.expected) << c.query;
  // The limit applies after ranking: of the six matches for "mar", the best two remain.
  EXPECT_EQ(names(rank_actors(all, "mar", true, 2)), (std::vector<std::string>{"Anne Marie", "Marina Roux"}));
}

TEST(ActorRanking, FoldingTakesFrenchAccentsOff) {
  // "Œ" becomes two letters, so folded text can have another length than its source; positions in
  // one do not carry over to the other.
  EXPECT_EQ(fold_for_search("Léa Çà ÉTÉ Œuvre Noël"), "lea ca ete oeuvre noel");
  std::vector<User> all = {actor("Léa Moreau", "lmoreau"), actor("Hélène", "helene")};
  EXPECT_EQ(names(rank_actors(all, "lea", true, 20)), std::vector<std::string>{"Léa Moreau"});
  // The query is folded like the names: "élè" becomes "ele", which is found inside "helene".
  EXPECT_EQ(names(rank_actors(all, "élè", true, 20)), std::vector<std::string>{"Hélène"});
}

class ActorsApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
  }
  static void TearDownTestSuite() { delete server; }
  // Checks for 200 with EXPECT, which records a failure but goes on, so the body is still parsed
  // and the path and the answer show in the log.
  static json get(const std::string& path) {
    auto res = server->get(path, camille.access_token);
    EXPECT_EQ(res.status, 200) << path << " " << res.body;
    return res.json();
  }
  static TestServer* server;
  static Session camille;
};
TestServer* ActorsApiTest::server;
Session ActorsApiTest::camille;

TEST_F(ActorsApiTest, DirectoryListsTheDemoAgentsWithWhatTheirCardsShow) {
  json agents = get("/velnix/api/v1/actors/agents");
  // Keyed by name, as the order of the directory is not under test. Two agents with the same
  // display name would fall into one entry and fail the count.
  std::map<std::string, json> by_name;
  for (auto& a : agents) by_name[a["displayName"]] = a;
  // ASSERT, because by_name["Aria"] below would silently insert a null value if the agent were
  // missing from an empty or short list.
  ASSERT_EQ(by_name.size(), 4u) << agents.dump();
  for (auto& [name, a] : by_name) {
    EXPECT_EQ(a["actorType"], "bot") << name;
    EXPECT_FALSE(a["model"].get<std::string>().empty()) << name;
    EXPECT_GT(a["tools"].size(), 0u) << name;
  }
  EXPECT_EQ(by_name["Aria"]["jobTitle"], "Assistante de recherche");
  // Arrays compare in order, so the sequence of the expertise is checked too.
  EXPECT_EQ(by_name["Aria"]["presentation"]["expertise"], json({"veille", "synthèse", "analyse de marché"}));
  // Nova's own presentation wins over its profile fields and holds more expertise than a card shows.
  json nova = by_name["Nova"];
  // The profile title stays as it is next to the presentation's own, longer title.
  EXPECT_EQ(nova["jobTitle"], "Juriste");
  EXPECT_EQ(nova["presentation"]["jobTitle"], "Juriste d’entreprise");
  EXPECT_EQ(nova["presentation"]["headline"], "Baux, contrats et conformité, relus avec soin.");
  EXPECT_EQ(nova["presentation"]["expertise"].size(), 6u);
  // Atlas has tools and no expertise: its card shows the tool count.
  EXPECT_EQ(by_name["Atlas"]["presentation"]["expertise"], json::array());
  EXPECT_EQ(by_name["Atlas"]["tools"].size(), 3u);
}

TEST_F(ActorsApiTest, SearchRanksAndLeavesAgentsOutWhenAsked) {
  json all = get("/velnix/api/v1/actors/search?q=or");
  std::vector<std::string> found;
  for (auto& a : all) found.push_back(a["displayName"]);
  // "Orion" starts with it; "Léa Moreau" only contains it.
  EXPECT_EQ(found, (std::vector<std::string>{"Orion", "Léa Moreau"}));
  // Orion is an agent and still comes before a person: a prefix match outweighs the rule that puts
  // people first, which only decides between matches of the same kind.
  EXPECT_EQ(all[0]["type"], "Agents::Agent");
  json people = get("/velnix/api/v1/actors/search?q=or&include_agents=false");
  ASSERT_EQ(people.size(), 1u);
  EXPECT_EQ(people[0]["displayName"], "Léa Moreau");
  EXPECT_EQ(people[0]["type"], "User");
  // The query is "Léa" percent-encoded as UTF-8, so this covers decoding the URL as well as
  // folding the accent.
  EXPECT_EQ(get("/velnix/api/v1/actors/search?q=L%C3%A9a")[0]["displayName"], "Léa Moreau");
}

TEST_F(ActorsApiTest, SearchNeedsASignedInUserAndABoundedQuery) {
  EXPECT_EQ(server->get("/velnix/api/v1/actors/search?q=ca").status, 401);
  EXPECT_EQ(server->get("/velnix/api/v1/actors/agents").status, 401);
  // One character over the limit. The letters are plain ASCII, so counting bytes or characters
  // gives the same 201.
  auto res = server->get("/velnix/api/v1/actors/search?q=" + std::string(201, 'a'), camille.access_token);
  EXPECT_EQ(res.status, 422);
  EXPECT_EQ(res.json()["message"], "La recherche ne doit pas dépasser 200 caractères");
}

}  // namespace
