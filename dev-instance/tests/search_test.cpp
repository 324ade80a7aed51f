// Message search and the activity feed: what each user may find, and hostile queries.
#include <gtest/gtest.h>

#include "core/text.h"
#include "storage/schema.h"
#include "storage/search_index.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// One server and its sessions serve the whole suite, so messages posted by one test stay visible
// to the next. Tests therefore use rare words of their own, such as "zeppelin" or "quasar", and
// compare exact result lists. The activity test ends by taking Julien out of the private channel,
// so a test that needs his membership must be defined before it.
class SearchTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The server has to come first, because signing in and looking
  // up channels are requests to it; a missing user or channel name throws here.
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    julien = server->sign_in("julien");
    lea = server->sign_in("lea");
    direction = server->channel_id("équipe-direction");  // private: camille and julien
    recrutement = server->channel_id("recrutement");     // public: lea and sophie
  }
  static void TearDownTestSuite() { delete server; }

  // Uses EXPECT because gtest's ASSERT macros only work in functions returning void. A refused
  // post is reported with its body, but the calling test goes on.
  static json post(const Session& s, const std::string& channel, const std::string& content) {
    auto res = server->post("/velnix/api/v1/channels/" + channel + "/messages", {{"content", content}}, s.access_token);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json();
  }
  // Percent-encoding lets accents, spaces and reserved characters reach the server as part of q.
  static json search(const Session& s, const std::string& q) {
    auto res = server->get("/velnix/api/v1/messages/search?q=" + percent_encode(q), s.access_token);
    EXPECT_EQ(res.status, 200) << q << " " << res.body;
    return res.json();
  }
  // Keeps the order of the response, so comparing with a list checks ranking as well as
  // membership.
  static std::vector<std::string> ids(const json& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h["id"]);
    return out;
  }
  static json activity(const Session& s) {
    return server->get("/velnix/api/v1/activity?limit=50", s.access_token).json()["items"];
  }

  // Static because gtest builds a new fixture object for each test; ordinary fields would not
  // outlive the first one.
  static TestServer* server;
  static Session camille, julien, lea;
  static std::string direction, recrutement;
};
TestServer* SearchTest::server;
Session SearchTest::camille, SearchTest::julien, SearchTest::lea;
std::string SearchTest::direction, SearchTest::recrutement;

TEST_F(SearchTest, HitsCarryTheRecordAndFollowWordsPrefixesAndAccents) {
  json m = post(lea, recrutement, "L’orchidée fluorescente arrive jeudi");
  json hits = search(lea, "ORCHIDEE");
  ASSERT_EQ(hits.size(), 1u);
  // Compares the whole object, so an extra or missing field fails too. The match itself needs case
  // and accents folded and "L’" split from the word: ORCHIDEE finds "L’orchidée".
  EXPECT_EQ(hits[0], (json{{"id", m["id"]},
                           {"content", "L’orchidée fluorescente arrive jeudi"},
                           {"senderName", m["senderName"]},
                           {"channelId", recrutement},
                           {"channelName", "recrutement"}}));
  // The last word of a query matches as a prefix, so "fluo" finds "fluorescente".
  EXPECT_EQ(ids(search(lea, "fluo")), std::vector<std::string>{m["id"]});            // typed so far
  EXPECT_EQ(ids(search(lea, "jeudi orchid")), std::vector<std::string>{m["id"]});    // every word, any order
  // One word out of two is not enough: "orchidée" is in the message, "mardi" is not.
  EXPECT_EQ(search(lea, "orchidée mardi"), json::array());
  EXPECT_EQ(search(lea, "luorescente"), json::array());  // words, not substrings
}

TEST_F(SearchTest, OnlyChannelsTheUserBelongsToAreSearched) {
  // The same word goes into two channels with different members, so each result list shows the
  // membership filter and not a lack of matches.
  json secret = post(camille, direction, "Le budget zeppelin est confidentiel");
  json open = post(lea, recrutement, "Entretien zeppelin lundi");
  EXPECT_EQ(ids(search(julien, "zeppelin")), std::vector<std::string>{secret["id"]});
  EXPECT_EQ(ids(search(lea, "zeppelin")), std::vector<std::string>{open["id"]});
  // A public channel the user has not joined is not searched either: its page would refuse him.
  EXPECT_EQ(ids(search(camille, "zeppelin")), std::vector<std::string>{secret["id"]});
  EXPECT_EQ(server->get("/velnix/api/v1/messages/search?q=zeppelin").status, 401);
}

TEST_F(SearchTest, EditsAndDeletionsReachTheIndex) {
  json m = post(camille, direction, "Ancienne formule quasar");
  std::string path = "/velnix/api/v1/channels/" + direction + "/messages/" + m["id"].get<std::string>();
  ASSERT_EQ(server->patch(path, {{"content", "Nouvelle formule pulsar"}}, camille.access_token).status, 200);
  // The old word is checked before the new one: an index that only added the new text would still
  // find "quasar". Julien searches what Camille wrote, so the change is seen by another member.
  EXPECT_EQ(search(julien, "quasar"), json::array());
  ASSERT_EQ(search(julien, "pulsar").size(), 1u);
  EXPECT_EQ(search(julien, "pulsar")[0]["content"], "Nouvelle formule pulsar");
  ASSERT_LT(server->del(path, camille.access_token).status, 300);
  EXPECT_EQ(search(julien, "pulsar"), json::array());
}

// Mention tokens carry identifiers the reader never sees; they find nothing by themselves.
TEST_F(SearchTest, MentionIdentifiersAreNotSearchable) {
  // In the form @[name](id), the reader sees the name in brackets but not the id in parentheses.
  std::string token = "@[Julien Bernard](" + julien.user_id + ")";
  json plain = post(camille, direction, "Voir " + token + " demain");
  // "bad" is made of hexadecimal letters, so removing everything that looks like an identifier,
  // and not just the mention's own, would lose this message.
  json visible = post(camille, direction, "Café bad " + token);
  // In a UUID-shaped id, offsets 0, 9 and 24 start the first, second and last groups. Each chunk
  // is thus a prefix that would match if the id had been indexed.
  for (std::string chunk : {julien.user_id.substr(0, 4), julien.user_id.substr(9, 4), julien.user_id.substr(24, 6)}) {
    auto found = ids(search(camille, chunk));
    // Looks for this one message and does not demand an empty list, since a short hexadecimal
    // chunk may match other texts by chance.
    EXPECT_EQ(std::count(found.begin(), found.end(), plain["id"].get<std::string>()), 0) << chunk;
  }
  // Words that look like identifiers still find what the reader sees.
  EXPECT_EQ(ids(search(camille, "cafe bad")), std::vector<std::string>{visible["id"]});
  // The name inside the token stays searchable along with the words around it.
  EXPECT_EQ(ids(search(camille, "julien demain")), std::vector<std::string>{plain["id"]});
}

TEST_F(SearchTest, MoreMatchingWordsRankFirst) {
  json once = post(camille, direction, "nébuleuse");
  json twice = post(camille, direction, "nébuleuse nébuleuse nébuleuse");
  post(camille, direction, "rien à voir");
  // Three occurrences come before one, and the exact list also shows that the message without the
  // word is left out.
  EXPECT_EQ(ids(search(julien, "nébuleuse")), (std::vector<std::string>{twice["id"], once["id"]}));
}

// Full-text syntax, quotes, wildcards and sizes are plain text: an answer, never a failure.
TEST_F(SearchTest, HostileQueriesGetAnAnswer) {
  // Holds quotes, parentheses, a star and operator names as ordinary text, which gives the queries
  // at the end of this test something to find.
  post(camille, direction, "Rapport \"zorglub\" (vx9) : 100% validé* — NEAR OR NOT");
  // The last two long strings are exactly 500 bytes (250 quotes plus 250 stars in one), the
  // largest size still accepted. "a\x01" and "b" are separate literals because \x would otherwise
  // take the b as another hexadecimal digit.
  const std::vector<std::string> queries = {
      "\"", "\"\"", "\"final", "*", "a*", "**", "(", ")", "(v2", "NEAR(a b)", "a OR b", "NOT", "-final", "^final",
      ":", "content:final", "final:", "{content}: x", "'", "' OR 1=1 --", "%", "_", "\\", "«»", "…", "😀",
      "a\x01" "b", "   ", "", std::string(500, 'a'), std::string(250, '"') + std::string(250, '*'),
  };
  // Only the first 40 bytes of a query go into a failure message, so the long ones don't flood the
  // output.
  for (auto& q : queries) {
    auto res = server->get("/velnix/api/v1/messages/search?q=" + percent_encode(q), julien.access_token);
    EXPECT_EQ(res.status, 200) << q.substr(0, 40) << " " << res.body;
    EXPECT_TRUE(res.json().is_array()) << q.substr(0, 40);
  }
  // Words inside syntax still find the message.
  for (const char* q : {"\"zorglub\"", "(vx9)", "zorglub*", "-zorglub", "zorglub:", "^zorglub", "NEAR(zorglub)"}) EXPECT_EQ(search(julien, q).size(), 1u) << q;
  // 10 * 1024 is 10240 bytes, far over the limit of 500. The letter "a" needs no encoding, so the
  // text is appended as it is.
  auto big = server->get("/velnix/api/v1/messages/search?q=" + std::string(10 * 1024, 'a'), julien.access_token);
  EXPECT_EQ(big.status, 422);
  EXPECT_EQ(big.json()["message"], "q is too long (at most 500 bytes)");
  // Sent without percent_encode on purpose: %ZZ and a lone % are not valid escapes. The test
  // accepts a result or a refusal, but not a server error.
  auto malformed = server->get("/velnix/api/v1/messages/search?q=%ZZ%", julien.access_token);
  EXPECT_LT(malformed.status, 500);
}

// The dialog's three server searches alike: a list or a clear refusal, never a failure.
TEST_F(SearchTest, HostileQueriesOnEverySearchEndpoint) {
  // Each path ends in "q=" so that the query can simply be appended, which is why include_agents
  // comes first.
  const std::vector<std::string> paths = {"/velnix/api/v1/messages/search?q=", "/velnix/api/v1/documents/search?q=",
                                          "/velnix/api/v1/actors/search?include_agents=false&q="};
  const std::vector<std::string> queries = {"\"", "*", "%", "_", "\\", "' OR 1=1 --", "NEAR(a b)", "a:b", "(", "😀", "   "};
  for (auto& path : paths) {
    for (auto& q : queries) {
      auto res = server->get(path + percent_encode(q), julien.access_token);
      EXPECT_EQ(res.status, 200) << path << q << " " << res.body;
      EXPECT_TRUE(res.json().is_array()) << path << q;
    }
    auto big = server->get(path + std::string(10 * 1024, 'a'), julien.access_token);
    EXPECT_EQ(big.status, 422) << path;
    // The wording is left open for the three endpoints. value() turns a missing message into "",
    // which then fails the check.
    EXPECT_FALSE(big.json().value("message", "").empty()) << path;
  }
}

TEST_F(SearchTest, ActivityListsMentionsAndReactionsFromReadableChannelsNewestFirst) {
  // The order of these steps sets the expected feeds: the mention for Julien, then Camille's own
  // message, then Julien's reaction, which must head Camille's feed as the newest entry.
  json mention = post(camille, direction, "Point wombat @[Julien Bernard](" + julien.user_id + ")");
  json mine = post(camille, direction, "Validé de mon côté");
  std::string reactions = "/velnix/api/v1/channels/" + direction + "/messages/" + mine["id"].get<std::string>() + "/reactions";
  ASSERT_LT(server->post(reactions, {{"emoji", "🎉"}}, julien.access_token).status, 300);

  json items = activity(camille);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]["kind"], "reaction");
  EXPECT_EQ(items[0]["emoji"], "🎉");
  EXPECT_EQ(items[0]["channelId"], direction);
  EXPECT_EQ(items[0]["preview"], "Validé de mon côté");
  // Compares neighbours from index 1; GE allows entries with equal times.
  for (std::size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i - 1]["createdAt"], items[i]["createdAt"]);

  json seen = activity(julien);
  ASSERT_FALSE(seen.empty());
  // Julien's reaction is later than the mention, yet the mention heads his feed: his own reaction
  // is not news to him.
  EXPECT_EQ(seen[0]["kind"], "mention");
  EXPECT_EQ(seen[0]["id"], mention["id"]);
  EXPECT_EQ(seen[0]["channelName"], "équipe-direction");
  // Lea is not in the private channel, so no entry of hers may come from it.
  for (auto& item : activity(lea)) EXPECT_NE(item["channelId"], direction);

  // An edit that drops the mention takes it out of the feed; one that adds it brings it back.
  std::string path = "/velnix/api/v1/channels/" + direction + "/messages/" + mention["id"].get<std::string>();
  ASSERT_EQ(server->patch(path, {{"content", "Point wombat"}}, camille.access_token).status, 200);
  for (auto& item : activity(julien)) EXPECT_NE(item["id"], mention["id"]);
  ASSERT_EQ(server->patch(path, {{"content", "Point wombat @[Julien Bernard](" + julien.user_id + ")"}}, camille.access_token).status, 200);
  EXPECT_EQ(activity(julien)[0]["id"], mention["id"]);

  // Once out of the channel, its mentions leave the feed.
  ASSERT_LT(server->del("/velnix/api/v1/channels/" + direction + "/leave", julien.access_token).status, 300);
  for (auto& item : activity(julien)) EXPECT_NE(item["channelId"], direction);
  EXPECT_EQ(search(julien, "wombat"), json::array());
}

}  // namespace

namespace {

// A database written before the index existed, or with an index declared otherwise, gets
// its messages indexed on first start.
TEST(SearchIndex, BuiltFromTheMessagesAlreadyStored) {
  // The empty string stands for a database with no index; the other declares a table of the same
  // name with different options, which has to be replaced and not kept as it is.
  for (std::string before : {"", "CREATE VIRTUAL TABLE messages_fts USING fts5(content, content='messages', content_rowid='pos')"}) {
    storage::Database db(":memory:");
    storage::ensure_schema(db);
    // ensure_schema has already created the index and its triggers. They must go before the
    // message is inserted, or the row would be indexed on the way in and the later build would
    // prove nothing.
    db.exec("DROP TABLE messages_fts; DROP TRIGGER messages_fts_insert; DROP TRIGGER messages_fts_delete; DROP TRIGGER messages_fts_update;");
    if (!before.empty()) db.exec(before);
    db.exec("INSERT INTO users (id, username, display_name, created_at) VALUES ('u', 'u', 'U', '2026');"
            "INSERT INTO channels (id, name, channel_type, created_at) VALUES ('c', 'c', 'public', '2026');"
            "INSERT INTO messages (id, channel_id, sender_id, content, created_at) VALUES ('m', 'c', 'u', 'vieux grimoire', '2026');");
    storage::ensure_search_index(db);
    auto st = db.prepare("SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'grim*'");
    EXPECT_TRUE(st.step()) << before;
    // Later writes reach it.
    db.exec("UPDATE messages SET content = 'nouveau parchemin' WHERE id = 'm'");
    // Passes only if the build also restored the triggers dropped above; without them "grimoire"
    // would still match and "parchemin" would not.
    EXPECT_FALSE(db.prepare("SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'grimoire'").step()) << before;
    EXPECT_TRUE(db.prepare("SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'parchemin'").step()) << before;
  }
}

// Mentions stored before the mention index existed are found once it is built.
TEST(SearchIndex, MentionIndexFilledFromStoredMessages) {
  storage::Database db(":memory:");
  storage::ensure_schema(db);
  // The trigger needs its own DROP: SQLite removes along with a table only the triggers attached
  // to that table.
  db.exec("DROP TABLE message_mentions; DROP TRIGGER message_mentions_insert;");
  // m1 holds a JSON array of two ids; m2 holds text that is not JSON and must be skipped without
  // stopping the build.
  db.exec("INSERT INTO users (id, username, display_name, created_at) VALUES ('u', 'u', 'U', '2026');"
          "INSERT INTO channels (id, name, channel_type, created_at) VALUES ('c', 'c', 'public', '2026');"
          "INSERT INTO messages (id, channel_id, sender_id, content, created_at, mentioned_actor_ids) VALUES "
          "('m1', 'c', 'u', 'x', '2026', '[\"a1\",\"b2\"]'), ('m2', 'c', 'u', 'y', '2026', 'not json');");
  storage::ensure_mention_index(db);
  auto st = db.prepare("SELECT actor_id FROM message_mentions ORDER BY actor_id");
  std::vector<std::string> actors;
  while (st.step()) actors.push_back(st.text(0));
  EXPECT_EQ(actors, (std::vector<std::string>{"a1", "b2"}));
}

// Each word is quoted, so FTS5 operators such as OR and NEAR lose their meaning, and the last word
// gets a star to match as a prefix. Text with no words gives an empty expression.
TEST(SearchIndex, UserTextBecomesQuotedPhrases) {
  struct Case {
    std::string text, expression;
  };
  // In "col:x NEAR(y)" the colon and parentheses only separate, leaving four words. The quotes and
  // star of "\"final\"*" are dropped and then added again, so it comes out unchanged. The
  // typographic apostrophe does not split "l’équipe" at this stage.
  for (auto& c : std::vector<Case>{{"", ""},
                                   {"  ()*: ", ""},
                                   {"ab", "\"ab\"*"},
                                   {"a OR b", "\"a\" \"OR\" \"b\"*"},
                                   {"\"final\"*", "\"final\"*"},
                                   {"col:x NEAR(y)", "\"col\" \"x\" \"NEAR\" \"y\"*"},
                                   {"l’équipe", "\"l’équipe\"*"}})
    EXPECT_EQ(storage::match_expression(c.text), c.expression) << c.text;
  // The second argument caps the number of words: of four, "a" and "b" remain, and the star moves
  // to "b", now the last.
  EXPECT_EQ(storage::match_expression("a b c d", 2), "\"a\" \"b\"*");
}

}  // namespace
