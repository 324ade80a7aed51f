// Channel administration: who may rename, convert, archive, delete, add and remove members,
// whatever the client sends, and what the members are told when it happens.
#include <gtest/gtest.h>

#include "domain/workspace.h"
#include "seed/seed.h"
#include "storage/schema.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// ---- the rules over HTTP -----------------------------------------------------------------

enum class Kind { Public, Private, Direct };
// The part the caller plays in a case. Failure messages print it as a number, from 0 for Owner to
// 3 for Outsider.
enum class Who { Owner, Admin, Member, Outsider };

struct Rooms {
  std::string public_id, private_id, direct_id;
  // Returns a reference into this object, so it is valid only as long as the Rooms it came from.
  const std::string& of(Kind k) const {
    return k == Kind::Public ? public_id : k == Kind::Private ? private_id : direct_id;
  }
};

class ChannelAdminRules : public ::testing::Test {
 protected:
  // The four accounts are shared by all tests of the suite, while the channels are made anew by
  // make_rooms. That is what lets one case delete a channel or remove a member without affecting
  // another.
  static void SetUpTestSuite() {
    server = new TestServer();
    owner = server->sign_in("camille");
    admin = server->sign_in("julien");
    member = server->sign_in("sophie");
    outsider = server->sign_in("thomas");
  }
  static void TearDownTestSuite() { delete server; }

  // Fresh channels for every case, so that one case's change never decides the next.
  static Rooms make_rooms(bool archived) {
    Rooms r;
    for (Kind k : {Kind::Public, Kind::Private}) {
      // The creator becomes the owner, and member_ids adds plain members. The outsider is never
      // added to any of the rooms.
      auto res = server->admin_post("/admin/channels", {{"name", "salle"},
                                                        {"creator_id", owner.user_id},
                                                        {"channel_type", k == Kind::Public ? "public" : "private"},
                                                        {"member_ids", {member.user_id}}});
      EXPECT_EQ(res.status, 201) << res.body;
      std::string id = res.json()["id"];
      // Added in a separate request because member_ids has no place for a role.
      server->admin_post("/admin/memberships", {{"channel_id", id}, {"user_id", admin.user_id}, {"role", "admin"}});
      (k == Kind::Public ? r.public_id : r.private_id) = id;
      // Archived last, once the members are in place, and by the owner, the only role that may do
      // it. The direct conversation is left out, as it cannot be archived: the cases below expect
      // 422 for that.
      if (archived) {
        auto done = server->raw("PATCH", "/velnix/api/v1/channels/" + id + "/archive", "",
                                {{"Authorization", "Bearer " + owner.access_token}});
        EXPECT_EQ(done.status, 204) << done.body;
      }
    }
    // A direct conversation with a third person: its creator holds the owner role.
    static int n = 0;
    // The counter is static, so each call asks for a new username (dm1, dm2 and so on). A repeated
    // one would be refused as taken.
    auto extra = server->admin_post("/admin/users", {{"username", "dm" + std::to_string(++n)}, {"display_name", "Invité"}});
    std::string guest = extra.json()["id"];
    // Holds the owner, the member and the guest, but not the admin, which is why the cases on
    // direct conversations act as the owner.
    auto dm = server->admin_post("/admin/channels", {{"name", "dm"},
                                                     {"creator_id", owner.user_id},
                                                     {"channel_type", "direct"},
                                                     {"member_ids", {member.user_id, guest}}});
    r.direct_id = dm.json()["id"];
    return r;
  }

  // Returns a reference to the shared session. Outsider goes through the default branch, so the
  // function returns on every path.
  static const Session& session(Who w) {
    switch (w) {
      case Who::Owner: return owner;
      case Who::Admin: return admin;
      case Who::Member: return member;
      default: return outsider;
    }
  }

  static TestServer* server;
  static Session owner, admin, member, outsider;
};
TestServer* ChannelAdminRules::server;
Session ChannelAdminRules::owner, ChannelAdminRules::admin, ChannelAdminRules::member, ChannelAdminRules::outsider;

// One request and the status it should get. archived comes last and has a default, so the many
// cases on a live channel can leave it out.
struct Case {
  Kind kind;
  Who who;
  std::string method, path;  // path after /channels/<id>; "{owner}" etc. stand for user ids
  json body;
  long status;
  bool archived = false;
};

// Replaces the first occurrence of each placeholder: "/remove_member?member_id={member}" ends with
// that user's id. The text is taken by value, so the template in the table stays as written. A key
// that does not occur is skipped.
std::string fill(std::string path, const std::map<std::string, std::string>& ids) {
  for (auto& [key, value] : ids) {
    auto at = path.find(key);
    if (at != std::string::npos) path.replace(at, key.size(), value);
  }
  return path;
}

TEST_F(ChannelAdminRules, RequestsAndStatuses) {
  using K = Kind;
  using W = Who;
  const json rename = {{"name", "nouveau-nom"}};
  // As a rule 403 means that this caller may not do it or that the channel is archived, and 422
  // that the request does not fit whoever sends it, such as renaming a direct conversation or
  // sending an unknown field. Deleting a direct conversation is the exception, with 403 even for
  // its owner. Order carries no meaning: each case gets its own rooms.
  std::vector<Case> cases = {
      // Renaming and the other fields: admins and the owner only.
      {K::Public, W::Owner, "PATCH", "", rename, 200},
      {K::Public, W::Admin, "PATCH", "", {{"topic", "Nouveau thème"}}, 200},
      {K::Private, W::Admin, "PATCH", "", {{"description", ""}}, 200},
      {K::Public, W::Member, "PATCH", "", rename, 403},
      {K::Public, W::Member, "PATCH", "", {{"topic", "forgé"}}, 403},
      {K::Public, W::Member, "PATCH", "", {{"description", "forgée"}}, 403},
      {K::Private, W::Outsider, "PATCH", "", {{"topic", "intrus"}}, 403},
      {K::Public, W::Outsider, "PATCH", "", rename, 403},
      {K::Direct, W::Owner, "PATCH", "", rename, 422},
      {K::Public, W::Owner, "PATCH", "", {{"name", "   "}}, 422},
      {K::Public, W::Owner, "PATCH", "", {{"name", 42}}, 422},
      {K::Public, W::Owner, "PATCH", "", {{"name", "x"}}, 403, true},
      // Fields the client has no business setting are not taken.
      {K::Public, W::Admin, "PATCH", "", {{"channel_type", "private"}}, 422},
      {K::Public, W::Admin, "PATCH", "", {{"memberRole", "owner"}}, 422},
      // Making a channel private: admins, public channels only.
      {K::Public, W::Admin, "PATCH", "/make_private", nullptr, 200},
      {K::Public, W::Member, "PATCH", "/make_private", nullptr, 403},
      {K::Public, W::Outsider, "PATCH", "/make_private", nullptr, 403},
      {K::Private, W::Owner, "PATCH", "/make_private", nullptr, 422},
      {K::Direct, W::Owner, "PATCH", "/make_private", nullptr, 422},
      {K::Public, W::Owner, "PATCH", "/make_private", nullptr, 403, true},
      // Archiving and deleting: the owner only.
      {K::Public, W::Owner, "PATCH", "/archive", nullptr, 204},
      {K::Private, W::Owner, "PATCH", "/archive", nullptr, 204},
      {K::Public, W::Admin, "PATCH", "/archive", nullptr, 403},
      {K::Public, W::Member, "PATCH", "/archive", nullptr, 403},
      {K::Private, W::Outsider, "PATCH", "/archive", nullptr, 403},
      {K::Direct, W::Owner, "PATCH", "/archive", nullptr, 422},
      {K::Public, W::Admin, "PATCH", "/restore", nullptr, 403, true},
      {K::Public, W::Owner, "DELETE", "", nullptr, 204},
      {K::Public, W::Owner, "DELETE", "", nullptr, 204, true},
      {K::Public, W::Admin, "DELETE", "", nullptr, 403},
      {K::Private, W::Member, "DELETE", "", nullptr, 403},
      {K::Private, W::Outsider, "DELETE", "", nullptr, 403},
      {K::Direct, W::Owner, "DELETE", "", nullptr, 403},
      // Removing members: admins, never the owner, never from a direct conversation.
      {K::Public, W::Admin, "DELETE", "/remove_member?member_id={member}", nullptr, 204},
      {K::Private, W::Owner, "DELETE", "/remove_member?member_id={admin}", nullptr, 204},
      {K::Public, W::Member, "DELETE", "/remove_member?member_id={admin}", nullptr, 403},
      {K::Public, W::Outsider, "DELETE", "/remove_member?member_id={member}", nullptr, 403},
      {K::Public, W::Admin, "DELETE", "/remove_member?member_id={owner}", nullptr, 403},
      {K::Public, W::Owner, "DELETE", "/remove_member?member_id={owner}", nullptr, 403},
      {K::Public, W::Admin, "DELETE", "/remove_member?member_id={outsider}", nullptr, 404},
      {K::Public, W::Admin, "DELETE", "/remove_member?member_id=..%2Fx", nullptr, 404},
      {K::Public, W::Admin, "DELETE", "/remove_member", nullptr, 422},
      {K::Direct, W::Owner, "DELETE", "/remove_member?member_id={member}", nullptr, 422},
      // Leaving: anybody but the owner, who archives or deletes instead.
      {K::Public, W::Member, "DELETE", "/leave", nullptr, 204},
      {K::Private, W::Admin, "DELETE", "/leave", nullptr, 204},
      {K::Public, W::Owner, "DELETE", "/leave", nullptr, 403},
      {K::Private, W::Outsider, "DELETE", "/leave", nullptr, 403},
      // Adding members: any member, not into a direct conversation nor an archived channel.
      {K::Public, W::Member, "POST", "/add_member", {{"member_id", "{outsider}"}}, 200},
      {K::Private, W::Admin, "POST", "/add_member", {{"member_id", "{outsider}"}}, 200},
      {K::Private, W::Outsider, "POST", "/add_member", {{"member_id", "{outsider}"}}, 403},
      {K::Public, W::Owner, "POST", "/add_member", {{"member_id", "00000000-0000-0000-0000-000000000000"}}, 404},
      {K::Direct, W::Owner, "POST", "/add_member", {{"member_id", "{outsider}"}}, 422},
      {K::Public, W::Owner, "POST", "/add_member", {{"member_id", "{outsider}"}}, 403, true},
      // The own notification preference: members only, known values only.
      {K::Public, W::Member, "PATCH", "/membership", {{"notification_preference", "muted"}}, 200},
      {K::Public, W::Member, "PATCH", "/membership", {{"notification_preference", "loud"}}, 422},
      {K::Private, W::Outsider, "PATCH", "/membership", {{"notification_preference", "muted"}}, 403},
      // Reading: members only, the archived channel included.
      {K::Private, W::Outsider, "GET", "/members", nullptr, 403},
      {K::Public, W::Outsider, "GET", "/members", nullptr, 403},
      {K::Private, W::Outsider, "GET", "/attachments", nullptr, 403},
      {K::Private, W::Outsider, "GET", "/pins", nullptr, 403},
      {K::Private, W::Member, "GET", "/pins", nullptr, 200, true},
      {K::Private, W::Member, "GET", "/attachments", nullptr, 200, true},
      {K::Private, W::Member, "GET", "/members", nullptr, 200, true},
  };
  for (auto& c : cases) {
    // New rooms for each case, since many of the accepted requests delete, archive or change the
    // channel they act on.
    Rooms rooms = make_rooms(c.archived);
    std::map<std::string, std::string> ids = {{"{owner}", owner.user_id},
                                              {"{admin}", admin.user_id},
                                              {"{member}", member.user_id},
                                              {"{outsider}", outsider.user_id}};
    std::string path = "/velnix/api/v1/channels/" + rooms.of(c.kind) + fill(c.path, ids);
    // Placeholders are filled in the serialized text, so one function serves path and body. This
    // works because an id contains nothing that JSON would need to escape. A null body is sent as
    // no body.
    std::string body = c.body.is_null() ? "" : fill(c.body.dump(), ids);
    auto res = server->raw(c.method, path, body,
                           {{"Authorization", "Bearer " + session(c.who).access_token}, {"Content-Type", "application/json"}});
    // EXPECT lets the remaining cases run after a failure, and the message identifies the case by
    // method, path, body, role and archived state.
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.path << " " << c.body << " as " << static_cast<int>(c.who)
                                    << (c.archived ? " (archived)" : "") << ": " << res.body;
  }
}

// A channel that does not exist gives 404, while an existing one the caller does not belong to
// gives 403, as in the table above.
TEST_F(ChannelAdminRules, UnknownChannelIsNotFound) {
  const std::string base = "/velnix/api/v1/channels/00000000-0000-0000-0000-000000000000";
  for (std::string path : {"/members", "/pins", "/attachments"})
    EXPECT_EQ(server->get(base + path, owner.access_token).status, 404) << path;
  EXPECT_EQ(server->del(base, owner.access_token).status, 404);
  EXPECT_EQ(server->patch(base, {{"name", "x"}}, owner.access_token).status, 404);
}

// Complements the status checks: the refused requests are sent without looking at their answers,
// and the proof lies in the channel and its member list being the same before and after.
TEST_F(ChannelAdminRules, RefusedRequestChangesNothing) {
  Rooms rooms = make_rooms(false);
  std::string base = "/velnix/api/v1/channels/" + rooms.public_id;
  // Read as the owner, who keeps access whatever happens to the others.
  json before = server->get(base, owner.access_token).json()["channel"];
  json members_before = server->get(base + "/members", owner.access_token).json();
  // Two fields at once, so a request that was applied in part before being refused would show too.
  server->patch(base, {{"name", "pris"}, {"topic", "pris"}}, member.access_token);
  // Even an admin cannot remove the owner. If this went through, the member list compared below
  // would differ.
  server->del(base + "/remove_member?member_id=" + owner.user_id, admin.access_token);
  server->raw("PATCH", base + "/archive", "", {{"Authorization", "Bearer " + admin.access_token}});
  server->del(base, admin.access_token);
  EXPECT_EQ(server->get(base, owner.access_token).json()["channel"], before);
  EXPECT_EQ(server->get(base + "/members", owner.access_token).json(), members_before);
}

TEST_F(ChannelAdminRules, AddedMemberIsAPlainMemberWhateverTheRequestSays) {
  Rooms rooms = make_rooms(false);
  std::string base = "/velnix/api/v1/channels/" + rooms.public_id;
  // The caller is a plain member and asks for the owner role on behalf of the new one. The request
  // is accepted, and the role in it is ignored.
  auto added = server->post(base + "/add_member", {{"member_id", outsider.user_id}, {"role", "owner"}}, member.access_token);
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.json()["member"]["role"], "member");
  // Tries out the rights as well as reading the reported role: an owner or admin could rename the
  // channel.
  EXPECT_EQ(server->patch(base, {{"name", "à moi"}}, outsider.access_token).status, 403);
}

TEST_F(ChannelAdminRules, ArchivedChannelIsReadOnly) {
  // A message and its pin before archiving, to try every change on them after.
  Rooms rooms = make_rooms(false);
  std::string base = "/velnix/api/v1/channels/" + rooms.public_id;
  auto sent = server->post(base + "/messages", {{"content", "avant"}}, member.access_token);
  ASSERT_EQ(sent.status, 201);
  std::string mid = sent.json()["id"];
  // ASSERT, because the checks after archiving mean nothing unless the message and the pin exist
  // first.
  ASSERT_EQ(server->post(base + "/messages/" + mid + "/pin", json::object(), member.access_token).status, 200);
  ASSERT_EQ(server->raw("PATCH", base + "/archive", "", {{"Authorization", "Bearer " + owner.access_token}}).status, 204);
  // Posting, editing, deleting, reacting and unpinning are refused to people who could do them
  // before. The deletion is tried as the owner, so the refusal cannot come from a lack of rights.
  EXPECT_EQ(server->post(base + "/messages", {{"content", "après"}}, member.access_token).status, 403);
  EXPECT_EQ(server->patch(base + "/messages/" + mid, {{"content", "changé"}}, member.access_token).status, 403);
  EXPECT_EQ(server->del(base + "/messages/" + mid, owner.access_token).status, 403);
  EXPECT_EQ(server->post(base + "/messages/" + mid + "/reactions", {{"emoji", "👍"}}, member.access_token).status, 403);
  EXPECT_EQ(server->del(base + "/messages/" + mid + "/pin", member.access_token).status, 403);
  auto snap = server->get(base, member.access_token).json();
  // Reading still works. The last message is "avant", so neither the new post, the edit nor the
  // deletion took effect.
  EXPECT_EQ(snap["messages"].back()["content"], "avant");
  EXPECT_EQ(server->get(base + "/pins", member.access_token).json()["pins"].size(), 1u);
}

// ---- what members are told, and what deleting leaves -------------------------------------

class Recorder : public EventSink {
 public:
  // Keeps the channel id and the event in order of arrival. The optional third argument is not
  // recorded.
  void channel_event(const std::string& c, const ordered_json& e, const std::optional<std::string>&) override {
    channel.emplace_back(c, e);
  }
  void user_event(const std::string& u, const ordered_json& e) override { users.emplace_back(u, e); }
  // Stored as user first, then channel, the order the comparisons below rely on.
  void revoke_channel(const std::string& u, const std::string& c) override { revoked.emplace_back(u, c); }
  bool is_online(const std::string&) override { return false; }
  std::vector<std::pair<std::string, ordered_json>> channel, users;
  std::vector<std::pair<std::string, std::string>> revoked;

  // The types of the events sent to one user, in order. Comparing the whole list also catches an
  // event sent twice.
  std::vector<std::string> user_event_types(const std::string& user) const {
    std::vector<std::string> out;
    for (auto& [u, e] : users)
      if (u == user) out.push_back(e["type"]);
    return out;
  }
};

// An in-memory workspace with the demo data and a recorder in place of the network. Members are
// declared in the order they depend on each other: database and clock, then the publisher, then
// the workspace that uses all three.
struct World {
  storage::Database db{":memory:"};
  Clock clock;
  Publisher publisher{db, 1000};
  Workspace ws{db, clock, publisher};
  Recorder sink;
  std::string camille, julien, sophie, thomas;
  // The tables have to exist before the seed writes to them, and the recorder is attached after
  // it, so that seeding leaves no events in it. The users looked up here come from the seed, and
  // the lookups are dereferenced without a check.
  World() {
    storage::ensure_schema(db);
    seed::apply(ws, "demo", 7);
    publisher.set_sink(&sink);
    camille = ws.find_user_by_username("camille")->id;
    julien = ws.find_user_by_username("julien")->id;
    sophie = ws.find_user_by_username("sophie")->id;
    thomas = ws.find_user_by_username("thomas")->id;
  }
  // The query must have exactly one placeholder and return one row, as a COUNT without grouping
  // does even when nothing matches. Despite the parameter's name, callers also pass message and
  // document ids.
  std::int64_t count(const std::string& sql, const std::string& channel_id) {
    auto st = db.prepare(sql);
    st.bind_all(channel_id);
    st.step();
    return st.integer(0);
  }
};

TEST(ChannelAdminEvents, RenameReachesTheStreamAndEveryMember) {
  World w;
  Channel c = w.ws.create_channel(w.camille, {.name = "salle", .member_ids = {w.julien}});
  // Creating the channel publishes events of its own. They are cleared so that the counts below
  // belong to the rename.
  w.sink.channel.clear();
  w.sink.users.clear();
  w.ws.update_channel(w.camille, c.id, {{"name", "salle-2"}});
  // The stream of the channel gets a single event, while each member is also told personally, so
  // that someone who does not have the channel open sees the new name.
  ASSERT_EQ(w.sink.channel.size(), 1u);
  EXPECT_EQ(w.sink.channel[0].second["type"], "channel_updated");
  EXPECT_EQ(w.sink.channel[0].second["channel"]["name"], "salle-2");
  EXPECT_EQ(w.sink.user_event_types(w.julien), std::vector<std::string>{"channel_updated"});
  // The person who made the change is told as well, not just the others.
  EXPECT_EQ(w.sink.user_event_types(w.camille), std::vector<std::string>{"channel_updated"});
}

TEST(ChannelAdminEvents, AddAndRemoveAreAnnouncedAndTheRemovedMemberLosesTheStream) {
  World w;
  Channel c = w.ws.create_channel(w.camille, {.name = "salle", .member_ids = {w.julien}});
  w.sink.channel.clear();
  w.sink.users.clear();
  // Called by julien, a plain member: adding people takes membership, not a higher role.
  w.ws.add_member(w.julien, c.id, w.sophie);
  ASSERT_EQ(w.sink.channel.size(), 1u);
  EXPECT_EQ(w.sink.channel[0].second["type"], "member_joined");
  EXPECT_EQ(w.sink.channel[0].second["member"]["id"], w.sophie);
  // The new member gets channel_added, since the channel is new to her, while those already in it
  // get channel_updated.
  EXPECT_EQ(w.sink.user_event_types(w.sophie), std::vector<std::string>{"channel_added"});
  EXPECT_EQ(w.sink.user_event_types(w.julien), std::vector<std::string>{"channel_updated"});

  // Only the event lists are cleared. The list of revoked streams is kept, so the exact comparison
  // below also shows that nothing was revoked before the removal.
  w.sink.channel.clear();
  w.sink.users.clear();
  w.ws.remove_member(w.camille, c.id, w.sophie);
  ASSERT_EQ(w.sink.channel.size(), 1u);
  EXPECT_EQ(w.sink.channel[0].second["type"], "member_left");
  EXPECT_EQ(w.sink.channel[0].second["memberId"], w.sophie);
  // One revocation, for the removed member in this channel; the streams of the others stay open.
  EXPECT_EQ(w.sink.revoked, (std::vector<std::pair<std::string, std::string>>{{w.sophie, c.id}}));
  EXPECT_EQ(w.sink.user_event_types(w.sophie), std::vector<std::string>{"channel_removed"});
  ASSERT_EQ(w.sink.user_event_types(w.julien), std::vector<std::string>{"channel_updated"});
  // Having lost the live stream, she cannot fetch the events by asking for a replay either.
  EXPECT_THROW(w.ws.events_since(w.sophie, c.id, 0), ApiError);
}

TEST(ChannelAdminEvents, MakingPrivateTellsTheMembersAndLeavesTheBrowseList) {
  World w;
  Channel c = w.ws.create_channel(w.camille, {.name = "ouverte", .member_ids = {w.julien}});
  // Looks at the browse list through thomas, who is not a member, so he is the one whose view has
  // to change.
  auto listed = [&] {
    for (auto& b : w.ws.browsable_channels(w.thomas))
      if (b.id == c.id) return true;
    return false;
  };
  // Checked first, since the channel's absence later would prove nothing if it had never been
  // listed.
  ASSERT_TRUE(listed());
  w.sink.users.clear();
  w.ws.make_private(w.camille, c.id);
  EXPECT_EQ(w.ws.find_channel(c.id)->channel_type, "private");
  EXPECT_FALSE(listed());
  // The last event on the stream, because creating the channel has left earlier ones that are not
  // cleared in this test.
  EXPECT_EQ(w.sink.channel.back().second["channel"]["channelType"], "private");
  EXPECT_EQ(w.sink.user_event_types(w.julien), std::vector<std::string>{"channel_updated"});
  // Knowing the id from before is not enough: joining is refused once the channel is private.
  EXPECT_THROW(w.ws.join(w.thomas, c.id), ApiError);
}

TEST(ChannelAdminEvents, DeletingRemovesMessagesFilesAndPinsForGood) {
  World w;
  Channel c = w.ws.create_channel(w.camille, {.name = "éphémère", .member_ids = {w.julien}});
  // A file of the shared document space, which any member may attach.
  auto doc = w.db.prepare(
      "SELECT d.id FROM documents d JOIN doc_places p ON p.id = d.workspace_id WHERE p.owner_id IS NULL LIMIT 1");
  // The seed has to provide such a document. Without one there would be no id to attach, so the
  // test stops here.
  ASSERT_TRUE(doc.step());
  std::string document_id = doc.text(0);
  Message m = w.ws.post_message(w.camille, c.id, {.content = "le fichier", .attachment_ids = {document_id}});
  // A reply, a reaction and a pin are added so that the deletion has something to remove from each
  // place the queries below look at.
  w.ws.post_message(w.julien, c.id, {.content = "réponse", .parent_id = m.id});
  w.ws.add_reaction(w.julien, c.id, m.id, "👍");
  w.ws.set_pinned(w.julien, c.id, m.id, true);
  // Confirms that the attachment is really there, so that the zero counted after the deletion
  // means something.
  ASSERT_EQ(w.ws.channel_attachments_json(w.camille, c.id, 10).size(), 1u);
  // Leaves the list to the revocations of the deletion alone.
  w.sink.revoked.clear();

  w.ws.destroy_channel(w.camille, c.id);
  EXPECT_FALSE(w.ws.find_channel(c.id));
  // The tables are read directly, because the workspace would also find nothing if the rows
  // remained without their channel. Attachments and reactions are looked up by the message id kept
  // from before.
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM messages WHERE channel_id = ?", c.id), 0);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM message_attachments WHERE message_id = ?", m.id), 0);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM reactions WHERE message_id = ?", m.id), 0);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM channel_events WHERE channel_id = ?", c.id), 0);
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM memberships WHERE channel_id = ?", c.id), 0);
  EXPECT_FALSE(w.ws.find_message(m.id));
  // The document itself belongs to its space and stays there for its other uses.
  EXPECT_EQ(w.count("SELECT COUNT(*) FROM documents WHERE id = ?", document_id), 1);
  // One for each of the two members, camille and julien: the person who deletes the channel loses
  // its stream too.
  EXPECT_EQ(w.sink.revoked.size(), 2u);
}

}  // namespace
