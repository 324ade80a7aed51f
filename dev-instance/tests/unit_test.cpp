// Pieces tested without the network: text helpers, PKCE, and the event publisher's promise
// that live and replayed events are the same.
#include <gtest/gtest.h>

#include <set>

#include "core/ids.h"
#include "core/text.h"
#include "domain/auth_tokens.h"
#include "domain/workspace.h"
#include "seed/seed.h"
#include "storage/schema.h"

using namespace velnix::dev;
using nlohmann::json;

namespace {

// Mentions shrink to their names, Markdown marks go and runs of whitespace become one space.
// "@[X](ABC)" stays whole because upper-case letters are not valid in an id. The limit is 80
// characters: 80 pass unchanged, while 81 become 79 plus an ellipsis, which is one character in
// three bytes.
TEST(TextTest, Preview) {
  struct Case {
    std::string in, out;
  };
  std::vector<Case> cases = {
      {"Salut @[Julien Bernard](0a-1f) et #[général](ab)", "Salut Julien Bernard et général"},
      {"**gras** _it_ ~~barré~~ `code`\n> cité", "gras it barré code cité"},
      {"  espaces\t\tmultiples \n ", "espaces multiples"},
      {"@[X](ABC) reste", "@[X](ABC) reste"},
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), std::string(79, 'a') + "\xE2\x80\xA6"},
  };
  for (auto& c : cases) EXPECT_EQ(message_preview(c.in), c.out) << c.in;
}

// The sign before the bracket picks the list: @ for actors, + for documents, # for channels. Ids
// keep the order of first appearance, so the second "aa" adds nothing, and "XY" is refused for its
// upper case.
TEST(TextTest, MentionsAreFoundOnceEach) {
  Mentions m = parse_mentions("@[A](aa) +[Doc](dd) @[A](aa) #[C](cc) @[B](bb) @[bad](XY) @[](aa)");
  EXPECT_EQ(m.actor_ids, (std::vector<std::string>{"aa", "bb"}));
  EXPECT_EQ(m.document_ids, (std::vector<std::string>{"dd"}));
  EXPECT_EQ(m.channel_ids, (std::vector<std::string>{"cc"}));
}

TEST(TextTest, PercentDecoding) {
  EXPECT_EQ(percent_decode("%F0%9F%91%8D", false), "👍");
  // The flag decides whether + means a space, as it does in forms, or stays a plus sign.
  EXPECT_EQ(percent_decode("a+b", true), "a b");
  EXPECT_EQ(percent_decode("a+b", false), "a+b");
  EXPECT_FALSE(percent_decode("%ZZ", false));
  EXPECT_FALSE(percent_decode("abc%2", false));
  EXPECT_FALSE(percent_decode("%", false));
  // For a repeated name the first value wins, so a is "1" and not "2".
  auto form = parse_form("a=1&b=x%20y&a=2&flag");
  ASSERT_TRUE(form);
  EXPECT_EQ((*form)["a"], "1");
  EXPECT_EQ((*form)["b"], "x y");
  EXPECT_EQ((*form)["flag"], "");
}

TEST(IdsTest, IdentifierAlphabet) {
  EXPECT_TRUE(is_valid_id(new_uuid()));
  // The last value gives its length explicitly; without the 3, the string would end at the NUL and
  // be just "a", hiding the case under test.
  for (std::string bad : std::vector<std::string>{"", "ABC", "../x", "a b", "a/b", std::string(65, 'a'), std::string("a\0b", 3)})
    EXPECT_FALSE(is_valid_id(bad)) << bad;
}

TEST(PkceTest, KnownVector) {
  // The example pair of the PKCE standard.
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  EXPECT_TRUE(is_valid_verifier("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
  EXPECT_FALSE(is_valid_verifier("short"));
  // Has the minimum length of 43 but a character outside the PKCE alphabet, so it is the alphabet
  // check that refuses it.
  EXPECT_FALSE(is_valid_verifier(std::string(43, '+')));
}

// Stands in for live delivery by keeping what the publisher hands over, in order. It reports every
// user as offline and ignores revocations.
class RecordingSink : public EventSink {
 public:
  struct Entry {
    std::string channel_id;
    ordered_json event;
    std::optional<std::string> visible_to;
  };
  void channel_event(const std::string& c, const ordered_json& e, const std::optional<std::string>& v) override {
    channel.push_back({c, e, v});
  }
  void user_event(const std::string& u, const ordered_json& e) override { users.emplace_back(u, e); }
  void revoke_channel(const std::string&, const std::string&) override {}
  bool is_online(const std::string&) override { return false; }
  std::vector<Entry> channel;
  std::vector<std::pair<std::string, ordered_json>> users;
};

// A seeded workspace in memory, new for each test. The members are declared in the order they
// depend on each other: publisher needs db, and ws needs db, clock and publisher.
struct Memory {
  storage::Database db{":memory:"};
  Clock clock;
  Publisher publisher{db, 1000};
  Workspace ws{db, clock, publisher};
  RecordingSink sink;
  Memory() {
    storage::ensure_schema(db);
    seed::apply(ws, "demo", 7);
    // Connected after seeding, so the sink records only what the test itself does.
    publisher.set_sink(&sink);
  }
};

// The last event each user was sent.
std::map<std::string, ordered_json> last_event_by_user(const RecordingSink& sink) {
  std::map<std::string, ordered_json> by_user;
  // Later events overwrite earlier ones. Users who were sent nothing have no entry, so the map's
  // size is the number of users reached.
  for (auto& [u, e] : sink.users) by_user[u] = e;
  return by_user;
}

// Makes one change of each kind, then compares what the sink received with what events_since
// returns from the start.
TEST(PublisherTest, LiveEventsAreTheReplayedEvents) {
  Memory m;
  std::string camille = m.ws.find_user_by_username("camille")->id;
  std::string julien = m.ws.find_user_by_username("julien")->id;
  Channel c = m.ws.create_channel(camille, {.name = "journal", .channel_type = "private", .member_ids = {julien}});
  Message a = m.ws.post_message(camille, c.id, {.content = "un"});
  m.ws.add_reaction(julien, c.id, a.id, "🎉");
  m.ws.post_message(julien, c.id, {.content = "réponse", .parent_id = a.id});
  m.ws.set_pinned(camille, c.id, a.id, true);
  m.ws.edit_message(camille, c.id, a.id, "un (modifié)");
  m.ws.delete_message(camille, c.id, a.id);
  std::vector<ordered_json> live;
  // Other channels are filtered out, since a replay covers a single channel.
  for (auto& e : m.sink.channel)
    if (e.channel_id == c.id) live.push_back(e.event);
  EventPage replay = m.ws.events_since(camille, c.id, 0);
  // ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(replay.events.size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    // Converted to json, which sorts its keys: ordered_json also compares key order, which doesn't
    // matter here.
    EXPECT_EQ(json(replay.events[i]), json(live[i])) << i;
    // Numbering starts at 1 and has no gaps, so the event at index 0 has seq 1.
    EXPECT_EQ(live[i]["seq"], static_cast<int>(i + 1));
  }
  std::vector<std::string> types;
  for (auto& e : live) types.push_back(e["type"]);
  // Six changes give seven events: an additional message_updated comes between the reply and the
  // pin.
  EXPECT_EQ(types, (std::vector<std::string>{"new_message", "reaction_added", "new_message", "message_updated",
                                             "message_pinned", "message_updated", "message_deleted"}));
}

TEST(PublisherTest, FailedChangeBroadcastsNothingAndKeepsNoEvent) {
  Memory m;
  std::string camille = m.ws.find_user_by_username("camille")->id;
  Channel c = m.ws.create_channel(camille, {.name = "journal"});
  // Creating the channel may already have sent events; clearing them makes the checks below speak
  // only of the failed change.
  m.sink.channel.clear();
  m.sink.users.clear();
  EXPECT_THROW(m.ws.mutate([&] {
    // The event is published before the throw, so it has to be held back until the change
    // succeeds, and its sequence number given back: events_seq returns to 0.
    m.publisher.channel_event(c.id, {{"type", "new_message"}});
    throw ApiError(500, "boom", "boom");
  }), ApiError);
  EXPECT_TRUE(m.sink.channel.empty());
  EXPECT_EQ(m.ws.find_channel(c.id)->events_seq, 0);
  EXPECT_TRUE(m.ws.events_since(camille, c.id, 0).events.empty());
}

TEST(PublisherTest, UnreadUpdateCarriesCountsAndNotificationWhenMentioned) {
  Memory m;
  std::string camille = m.ws.find_user_by_username("camille")->id;
  std::string julien = m.ws.find_user_by_username("julien")->id;
  std::string sophie = m.ws.find_user_by_username("sophie")->id;
  Channel c = m.ws.create_channel(camille, {.name = "équipe", .channel_type = "public", .member_ids = {julien, sophie}});
  // Sophie is mentioned just like Julien, so the muted preference is the only reason for her to
  // get no notification.
  m.ws.update_membership(sophie, c.id, {{"notification_preference", "muted"}});
  m.sink.users.clear();
  m.ws.post_message(camille, c.id, {.content = "Coucou @[Julien](" + julien + ") et @[Sophie](" + sophie + ")"});
  auto by_user = last_event_by_user(m.sink);
  // All three members hear of the message, but the sender gets a read_state_update, since her own
  // message is not unread for her.
  ASSERT_EQ(by_user.size(), 3u);
  EXPECT_EQ(by_user[camille]["type"], "read_state_update");
  EXPECT_EQ(by_user[julien]["type"], "unread_update");
  EXPECT_EQ(by_user[julien]["count"], 1);
  EXPECT_EQ(by_user[julien]["mentions"], 1);
  EXPECT_EQ(by_user[julien]["muted"], false);
  EXPECT_EQ(by_user[julien]["lastMessage"]["preview"], "Coucou Julien et Sophie");
  EXPECT_EQ(by_user[julien]["notification"]["senderId"], camille);
  EXPECT_EQ(by_user[sophie]["muted"], true);
  EXPECT_FALSE(by_user[sophie].contains("notification"));
}

TEST(PublisherTest, DeletingAnUnreadMessageSendsTheLowerCountToWhoHadItUnread) {
  Memory m;
  std::string camille = m.ws.find_user_by_username("camille")->id;
  std::string julien = m.ws.find_user_by_username("julien")->id;
  std::string sophie = m.ws.find_user_by_username("sophie")->id;
  Channel c = m.ws.create_channel(camille, {.name = "équipe", .channel_type = "public", .member_ids = {julien, sophie}});
  m.ws.post_message(camille, c.id, {.content = "un"});
  Message second = m.ws.post_message(camille, c.id, {.content = "deux @[Julien](" + julien + ")"});
  // Sophie reads up to the second message, while Julien reads nothing and has 2 unread, one of
  // them a mention.
  m.ws.mark_read(sophie, c.id, second.id);
  m.sink.users.clear();
  m.ws.delete_message(camille, c.id, second.id);
  auto by_user = last_event_by_user(m.sink);
  // The sender and Sophie, who had read it, hear nothing; Julien's counts drop.
  ASSERT_EQ(by_user.size(), 1u);
  EXPECT_EQ(by_user[julien]["type"], "unread_update");
  // Deleting the second message takes Julien from 2 unread to 1 and from 1 mention to 0.
  EXPECT_EQ(by_user[julien]["count"], 1);
  EXPECT_EQ(by_user[julien]["mentions"], 0);
  // The count sent must also equal the one the workspace works out when asked.
  EXPECT_EQ(by_user[julien]["count"], m.ws.unread(julien, c.id).count);
}

TEST(SeedTest, DemoIsDeterministicAndComplete) {
  // Two separate databases seeded with the same arguments must end up with the same user ids in
  // the same order.
  Memory a, b;
  auto users_a = a.ws.all_users(), users_b = b.ws.all_users();
  ASSERT_EQ(users_a.size(), users_b.size());
  for (std::size_t i = 0; i < users_a.size(); ++i) EXPECT_EQ(users_a[i].id, users_b[i].id);
  int agents = 0;
  // is_agent adds 0 or 1, so the sum is the number of agents.
  for (auto& u : users_a) agents += u.is_agent;
  EXPECT_EQ(agents, 4);
  std::string camille = a.ws.find_user_by_username("camille")->id;
  std::set<std::string> types;
  for (auto& c : a.ws.channels_of(camille)) types.insert(c.channel_type);
  EXPECT_EQ(types, (std::set<std::string>{"public", "private", "direct", "project", "mission"}));
  // In SQLite, IS NOT NULL yields 0 or 1, so each SUM counts the rows that are pinned or are
  // replies.
  auto count = a.db.prepare("SELECT COUNT(*), SUM(pinned_at IS NOT NULL), SUM(parent_id IS NOT NULL) FROM messages");
  count.step();
  EXPECT_GT(count.integer(0), 250);
  EXPECT_GT(count.integer(1), 0);
  EXPECT_GT(count.integer(2), 0);
}

}  // namespace

// Only the part after the last slash or backslash is kept, then control characters and outer
// spaces go. A name with nothing left, or one that is not valid UTF-8, becomes "fichier". The
// limit is 200 bytes: 150 letters, two "é" of 2 bytes each and 46 more letters make exactly 200.
TEST(FileNamesTest, UploadedNamesAndTypesAreCleaned) {
  struct Case {
    std::string in, out;
  };
  for (auto& c : std::vector<Case>{{"photo.png", "photo.png"},
                                   {"C:\\Users\\moi\\rapport final.pdf", "rapport final.pdf"},
                                   {"../../etc/passwd", "passwd"},
                                   {"  note\x01\r\n.txt  ", "note.txt"},
                                   {"..", "fichier"},
                                   {"", "fichier"},
                                   {"dossier/", "fichier"},
                                   {"\xff\xfe.bin", "fichier"},
                                   {std::string(150, 'a') + "\xc3\xa9\xc3\xa9" + std::string(100, 'b'),
                                    std::string(150, 'a') + "\xc3\xa9\xc3\xa9" + std::string(46, 'b')}})
    EXPECT_EQ(clean_file_name(c.in), c.out) << c.in;
  // A café name cut in the middle of "é" keeps whole characters.
  EXPECT_EQ(clean_file_name(std::string(199, 'a') + "\xc3\xa9"), std::string(199, 'a'));
  // With false as the second argument, the slash is not taken as a path separator.
  EXPECT_EQ(clean_file_name("a/b", false), "a/b");

  // Types are lower-cased and lose their parameters. Anything that is not one type and one subtype
  // becomes application/octet-stream; a value with a line break is replaced whole, not cut at the
  // break.
  for (auto& c : std::vector<Case>{{"image/PNG", "image/png"},
                                   {"text/plain; charset=utf-8", "text/plain"},
                                   {"", "application/octet-stream"},
                                   {"text", "application/octet-stream"},
                                   {"text/html\r\nX-Evil: 1", "application/octet-stream"},
                                   {"a/b/c", "application/octet-stream"},
                                   {"image/svg+xml", "image/svg+xml"}})
    EXPECT_EQ(clean_content_type(c.in), c.out) << c.in;
  EXPECT_TRUE(is_inline_image("image/jpeg"));
  // SVG is kept as a content type but not shown inline, because an SVG file can carry scripts.
  EXPECT_FALSE(is_inline_image("image/svg+xml"));
  EXPECT_FALSE(is_inline_image("text/html"));
}
