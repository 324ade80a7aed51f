// Channels, memberships, read positions and the per-channel event log.
#include <algorithm>
#include <set>

#include "core/ids.h"
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// read_channel reads these by position, so the order is part of the contract. channels_of repeats
// the list with a "c." prefix for its join and has to follow any change made here.
constexpr const char* kChannelColumns =
    "id, name, description, topic, channel_type, created_at, creator_id, archived_at, metadata, "
    "mission_context, events_seq, events_floor";

// Missing text and malformed JSON both become a JSON null: with exceptions turned off, the parser
// returns a discarded value instead of throwing, so one bad row does not break a channel listing.
json parse_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? json(nullptr) : v;
}

// Expects a statement already stepped onto a row whose columns follow kChannelColumns.
Channel read_channel(storage::Statement& st) {
  Channel c;
  c.id = st.text(0);
  c.name = st.text(1);
  c.description = st.opt_text(2);
  c.topic = st.opt_text(3);
  c.channel_type = st.text(4);
  c.created_at = st.text(5);
  c.creator_id = st.opt_text(6);
  c.archived_at = st.opt_text(7);
  c.metadata = parse_or_null(st.opt_text(8));
  c.mission_context = parse_or_null(st.opt_text(9));
  c.events_seq = st.integer(10);
  c.events_floor = st.integer(11);
  return c;
}

// The writing side of parse_or_null: a JSON null is stored as SQL NULL, not as the text "null".
std::optional<std::string> dump_or_null(const json& v) {
  if (v.is_null()) return std::nullopt;
  return v.dump();
}

// "direct" is absent on purpose of the rules below: such conversations come from
// find_or_create_direct, which looks for an existing one first.
const std::set<std::string>& creatable_types() {
  static const std::set<std::string> types = {"public", "private", "project", "mission"};
  return types;
}

constexpr std::size_t kMaxNameChars = 80, kMaxDescriptionChars = 1000;

std::string trimmed(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // The length is last - first + 1: for "  ab " first is 2 and last is 3, so two characters are
  // kept.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Lengths as people count them: "é" is one character, not two bytes.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. "é" is C3 A9: C3 masks to
  // C0 and counts, A9 masks to 80 and does not, which gives 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Callers test that the key is present first, since at() throws on a missing one. The text comes
// back as sent, with its outer blanks; allow_empty lets a description or topic be cleared with "",
// while a name of blanks alone is refused.
std::string checked_text(const json& fields, const char* key, std::size_t max, bool allow_empty) {
  const json& v = fields.at(key);
  if (!v.is_string()) throw invalid(std::string(key) + " must be a string");
  std::string s = v.get<std::string>();
  if (!allow_empty && s.find_first_not_of(" \t\r\n") == std::string::npos)
    throw invalid(std::string(key) + " must not be blank");
  if (s.size() > max) throw invalid(std::string(key) + " is too long");
  return s;
}

}  // namespace

std::optional<Channel> Workspace::find_channel(const std::string& id) {
  // A malformed id gets the same answer as an unknown one, without a query.
  if (!is_valid_id(id)) return std::nullopt;
  auto st = db_.prepare(std::string("SELECT ") + kChannelColumns + " FROM channels WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return read_channel(st);
}

// An empty result means "not a member"; the access checks in this class are built on that.
std::optional<Membership> Workspace::membership(const std::string& channel_id, const std::string& user_id) {
  auto st = db_.prepare(
      "SELECT role, notification_preference, section, hidden, favorite, last_read_pos FROM memberships "
      "WHERE channel_id = ? AND user_id = ?");
  st.bind_all(channel_id, user_id);
  if (!st.step()) return std::nullopt;
  Membership m;
  m.role = st.text(0);
  m.notification_preference = st.text(1);
  m.section = st.opt_text(2);
  m.hidden = st.integer(3) != 0;
  m.favorite = st.integer(4) != 0;
  m.last_read_pos = st.integer(5);
  return m;
}

// The common gate for reading: an unknown channel is reported as not found, an existing one
// without membership as forbidden. Archived channels pass, so callers that change something test
// archived_at themselves.
Channel Workspace::require_readable(const std::string& channel_id, const std::string& user_id) {
  auto c = find_channel(channel_id);
  if (!c) throw not_found("channel");
  if (!membership(channel_id, user_id)) throw forbidden("not a member of this channel");
  return *c;
}

std::vector<Channel> Workspace::channels_of(const std::string& user_id, bool directs_only) {
  std::vector<Channel> out;
  // The flag is bound into the query: with 0 the first half of the OR is true and the type no
  // longer matters, with 1 only direct conversations remain. Archived channels are left out in
  // both cases.
  auto st = db_.prepare(
      "SELECT c.id, c.name, c.description, c.topic, c.channel_type, c.created_at, c.creator_id, c.archived_at, "
      "c.metadata, c.mission_context, c.events_seq, c.events_floor FROM channels c "
      "JOIN memberships m ON m.channel_id = c.id WHERE m.user_id = ? AND c.archived_at IS NULL "
      "AND (? = 0 OR c.channel_type = 'direct') ORDER BY c.created_at, c.id");
  st.bind_all(user_id, directs_only);
  while (st.step()) out.push_back(read_channel(st));
  return out;
}

std::vector<Channel> Workspace::browsable_channels(const std::string& user_id) {
  std::vector<Channel> out;
  // Lists what join would accept for this user: public, not archived, and not already joined.
  auto st = db_.prepare(std::string("SELECT ") + kChannelColumns +
                        " FROM channels WHERE channel_type = 'public' AND archived_at IS NULL AND id NOT IN "
                        "(SELECT channel_id FROM memberships WHERE user_id = ?) ORDER BY name");
  st.bind_all(user_id);
  while (st.step()) out.push_back(read_channel(st));
  return out;
}

std::vector<std::string> Workspace::member_ids(const std::string& channel_id) {
  std::vector<std::string> out;
  // Order of joining, with the user id to settle ties. Creation inserts the owner first, so the
  // owner normally leads the list.
  auto st = db_.prepare("SELECT user_id FROM memberships WHERE channel_id = ? ORDER BY joined_at, user_id");
  st.bind_all(channel_id);
  while (st.step()) out.push_back(st.text(0));
  return out;
}

std::vector<std::pair<User, Membership>> Workspace::members(const std::string& channel_id) {
  std::vector<std::pair<User, Membership>> out;
  // An id whose user or membership cannot be found is skipped, so the list can be shorter than
  // member_ids.
  for (auto& id : member_ids(channel_id))
    if (auto u = find_user(id))
      if (auto m = membership(channel_id, id)) out.emplace_back(*u, *m);
  return out;
}

void Workspace::insert_membership(const std::string& channel_id, const std::string& user_id,
                                  const std::string& role) {
  // A new member starts with everything already there counted as read.
  auto last = db_.prepare("SELECT COALESCE(MAX(pos), 0) FROM messages WHERE channel_id = ?");
  last.bind_all(channel_id);
  last.step();
  // An empty channel gives 0 through COALESCE, the value last_read_message_id takes to mean that
  // nothing has been read. If the highest position is 42, the newcomer starts at 42 and only later
  // messages count as unread.
  std::int64_t pos = last.integer(0);
  last.run();
  db_.prepare("INSERT INTO memberships (channel_id, user_id, role, last_read_pos, joined_at) VALUES (?, ?, ?, ?, ?)")
      .bind_all(channel_id, user_id, role, pos, iso8601(clock_.next_stamp()))
      .run();
}

// With owner_or_admin false this checks membership alone, which is how add_member lets any member
// invite others.
void Workspace::require_role(const Channel& c, const std::string& user_id, bool owner_or_admin) {
  auto m = membership(c.id, user_id);
  if (!m) throw forbidden("not a member of this channel");
  if (owner_or_admin && m->role != "owner" && m->role != "admin")
    throw forbidden("only the channel's owner or an admin may do this");
}

// Stricter than require_role: an admin is refused too. Deleting and archiving rely on it.
void Workspace::require_owner(const Channel& c, const std::string& user_id) {
  auto m = membership(c.id, user_id);
  if (!m) throw forbidden("not a member of this channel");
  if (m->role != "owner") throw forbidden("only the channel's owner may do this");
}

// Everything is validated before the first write, so a refused request leaves no half-made
// channel. The order of the checks decides which message the user sees when several things are
// wrong.
Channel Workspace::create_channel(const std::string& creator_id, NewChannel spec) {
  if (!creatable_types().count(spec.channel_type)) throw invalid("unknown channel type");
  // The creation dialogs show these messages as they stand.
  spec.name = trimmed(spec.name);
  // Tested after trimming, so a name made only of blanks counts as missing.
  if (spec.name.empty()) throw invalid("Le nom est requis");
  if (code_points(spec.name) > kMaxNameChars) throw invalid("Le nom ne doit pas dépasser 80 caractères");
  if (spec.description && code_points(*spec.description) > kMaxDescriptionChars)
    throw invalid("La description ne doit pas dépasser 1000 caractères");
  for (auto& id : spec.member_ids)
    if (!is_valid_id(id) || !find_user(id)) throw invalid("Un des membres choisis n’existe pas");
  require_user(creator_id);
  // A caller may supply the id; otherwise a fresh one is made.
  std::string id = spec.id.value_or(new_uuid());
  return mutate([&] {
    db_.prepare("INSERT INTO channels (id, name, description, topic, channel_type, created_at, creator_id, metadata, "
                "mission_context) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, spec.name, spec.description, spec.topic, spec.channel_type, iso8601(clock_.next_stamp()),
                  creator_id, dump_or_null(spec.metadata), dump_or_null(spec.mission_context))
        .run();
    insert_membership(id, creator_id, "owner");
    // The membership test absorbs repeated ids and keeps the creator, if listed too, as owner
    // instead of inserting a second row as member.
    for (auto& member : spec.member_ids)
      if (!membership(id, member)) insert_membership(id, member, "member");
    // Read back from the table so that the events and the return value show the row as stored.
    Channel c = *find_channel(id);
    // Each member gets an event of their own because channel_json is built for one particular
    // reader.
    for (auto& member : member_ids(id))
      publisher_.user_event(member, {{"type", "channel_added"}, {"channel", channel_json(c, member)}, {"unreadCount", 0}});
    return c;
  });
}

Channel Workspace::find_or_create_direct(const std::string& user_id, std::vector<std::string> participant_ids) {
  // The set drops duplicates and the caller is added in any case, so the limits below count
  // distinct people including the caller: from 2 to 9.
  std::set<std::string> wanted(participant_ids.begin(), participant_ids.end());
  wanted.insert(user_id);
  if (wanted.size() < 2) throw invalid("Choisissez au moins une autre personne");
  if (wanted.size() > 9) throw invalid("Une conversation compte au plus 9 participants");
  for (auto& id : wanted)
    if (!is_valid_id(id) || !find_user(id)) throw invalid("Un des participants choisis n’existe pas");
  // An existing conversation with exactly these participants is reused.
  for (auto& c : channels_of(user_id, true)) {
    // Both sides are sets, so the order of joining is irrelevant and the match has to be exact: a
    // conversation of A, B and C is not reused for A and B. One that somebody has left no longer
    // matches its original group, and a new one is created.
    auto ids = member_ids(c.id);
    if (std::set<std::string>(ids.begin(), ids.end()) == wanted) return c;
  }
  std::string id = new_uuid();
  return mutate([&] {
    std::string name;
    // Names are joined in the order of the sorted ids, not of the request, so the same group gets
    // the same name whoever starts it.
    for (auto& pid : wanted) name += (name.empty() ? "" : ", ") + find_user(pid)->display_name;
    db_.prepare("INSERT INTO channels (id, name, channel_type, created_at, creator_id) VALUES (?, ?, 'direct', ?, ?)")
        .bind_all(id, name, iso8601(clock_.next_stamp()), user_id)
        .run();
    insert_membership(id, user_id, "owner");
    for (auto& pid : wanted)
      if (pid != user_id) insert_membership(id, pid, "member");
    Channel c = *find_channel(id);
    for (auto& member : wanted)
      publisher_.user_event(member, {{"type", "channel_added"}, {"channel", channel_json(c, member)}, {"unreadCount", 0}});
    return c;
  });
}

// Accepts any mix of name, description and topic. All fields are checked before the first update,
// so one bad value changes nothing, and keys other than these three are ignored.
void Workspace::update_channel(const std::string& user_id, const std::string& channel_id, const json& fields) {
  Channel c = require_readable(channel_id, user_id);
  if (!fields.is_object()) throw bad_request("expected a JSON object");
  require_role(c, user_id, true);
  if (c.archived_at) throw forbidden("the channel is archived");
  // An empty optional means the field was not sent; an empty string means it was sent to be
  // cleared. The distinction decides which columns are written.
  std::optional<std::string> name, description, topic;
  if (fields.contains("name")) {
    if (c.channel_type == "direct") throw invalid("a direct conversation cannot be renamed");
    name = checked_text(fields, "name", 80, false);
  }
  if (fields.contains("description")) description = checked_text(fields, "description", 1000, true);
  if (fields.contains("topic")) topic = checked_text(fields, "topic", 250, true);
  if (!name && !description && !topic) throw invalid("nothing to change");
  mutate([&] {
    // Collects only what changed, so receivers can merge it into what they hold without losing the
    // other fields.
    ordered_json partial;
    if (name) {
      db_.prepare("UPDATE channels SET name = ? WHERE id = ?").bind_all(*name, channel_id).run();
      partial["name"] = *name;
    }
    if (description) {
      db_.prepare("UPDATE channels SET description = ? WHERE id = ?").bind_all(*description, channel_id).run();
      partial["description"] = *description;
    }
    if (topic) {
      db_.prepare("UPDATE channels SET topic = ? WHERE id = ?").bind_all(*topic, channel_id).run();
      partial["topic"] = *topic;
    }
    ordered_json event = {{"type", "channel_updated"}, {"channelId", channel_id}, {"channel", partial}};
    // Published twice on purpose: once on the channel and once to each member personally.
    publisher_.channel_event(channel_id, event);
    for (auto& member : member_ids(channel_id)) publisher_.user_event(member, event);
  });
}

void Workspace::destroy_channel(const std::string& user_id, const std::string& channel_id) {
  Channel c = require_readable(channel_id, user_id);
  if (c.channel_type == "direct") throw forbidden("a direct conversation cannot be deleted");
  require_owner(c, user_id);
  mutate([&] {
    // Taken before the deletion, as the members still have to be told afterwards and the channel
    // can no longer be asked for them.
    auto ids = member_ids(channel_id);
    // The reactions are found through the channel's messages, so they go first, while those
    // messages can still be selected.
    db_.prepare("DELETE FROM reactions WHERE message_id IN (SELECT id FROM messages WHERE channel_id = ?)")
        .bind_all(channel_id)
        .run();
    db_.prepare("DELETE FROM channels WHERE id = ?").bind_all(channel_id).run();
    for (auto& member : ids) {
      publisher_.user_event(member, {{"type", "channel_removed"}, {"channelId", channel_id}});
      publisher_.revoke(member, channel_id);
    }
  });
}

// Membership is tested before the channel type, so joining again succeeds quietly even where a
// newcomer would be refused, such as a private channel.
void Workspace::join(const std::string& user_id, const std::string& channel_id) {
  auto c = find_channel(channel_id);
  if (!c) throw not_found("channel");
  if (membership(channel_id, user_id)) return;  // already a member: nothing to do
  if (c->channel_type != "public" || c->archived_at) throw forbidden("this channel cannot be joined");
  enroll(channel_id, user_id, "member");
}

void Workspace::leave(const std::string& user_id, const std::string& channel_id) {
  require_readable(channel_id, user_id);
  // Actor and target are the same person, which makes remove_member skip its role check. Its owner
  // rule still applies, so the owner of a non-direct channel cannot leave.
  remove_member(user_id, channel_id, user_id);
}

void Workspace::add_member(const std::string& actor_id, const std::string& channel_id, const std::string& member_id,
                           const std::string& role) {
  auto c = find_channel(channel_id);
  if (!c) throw not_found("channel");
  // Any member may add someone, whatever their own role.
  require_role(*c, actor_id, false);
  if (c->channel_type == "direct") throw invalid("members cannot be added to a direct conversation");
  if (c->archived_at) throw forbidden("the channel is archived");
  enroll(channel_id, member_id, role);
}

// The shared last step of join and add_member. It checks that channel and user exist but not
// whether the actor is entitled to do this, so callers settle that first.
void Workspace::enroll(const std::string& channel_id, const std::string& member_id, const std::string& role) {
  if (!find_channel(channel_id)) throw not_found("channel");
  User member = require_user(member_id);
  // Someone already in the channel keeps their present role: enrolling a member again as admin
  // changes nothing and sends no event.
  if (membership(channel_id, member_id)) return;
  mutate([&] {
    insert_membership(channel_id, member_id, role);
    auto m = *membership(channel_id, member_id);
    publisher_.channel_event(channel_id, {{"type", "member_joined"},
                                          {"channelId", channel_id},
                                          {"memberId", member_id},
                                          {"member", member_json(member, m)}});
    // Read again after the insertion, so the newcomer's copy of the channel already reflects their
    // membership.
    Channel fresh = *find_channel(channel_id);
    publisher_.user_event(member_id, {{"type", "channel_added"}, {"channel", channel_json(fresh, member_id)}, {"unreadCount", 0}});
    // The others only need the new count, which already includes the newcomer: with 4 members
    // before, they receive 5.
    for (auto& other : member_ids(channel_id))
      if (other != member_id)
        publisher_.user_event(other, {{"type", "channel_updated"},
                                      {"channelId", channel_id},
                                      {"channel", {{"membershipsCount", member_ids(channel_id).size()}}}});
  });
}

void Workspace::remove_member(const std::string& actor_id, const std::string& channel_id,
                              const std::string& member_id) {
  auto c = find_channel(channel_id);
  if (!c) throw not_found("channel");
  // Leaving needs no special role; removing someone else takes an owner or admin and is not
  // possible in a direct conversation.
  if (actor_id != member_id) {
    require_role(*c, actor_id, true);
    if (c->channel_type == "direct") throw invalid("members cannot be removed from a direct conversation");
  }
  // A malformed id is treated like someone who is not in the channel, without querying for it.
  auto target = is_valid_id(member_id) ? membership(channel_id, member_id) : std::nullopt;
  if (!target) throw not_found("member");
  // A channel never loses its owner: it is archived or deleted instead.
  if (target->role == "owner" && c->channel_type != "direct") throw forbidden("the channel's owner cannot be removed");
  mutate([&] {
    // The row goes first: member_ids below then leaves out the departed member, and the count sent
    // is already the lower one. Of 5 members, the remaining 4 are each told 4.
    db_.prepare("DELETE FROM memberships WHERE channel_id = ? AND user_id = ?").bind_all(channel_id, member_id).run();
    publisher_.channel_event(channel_id, {{"type", "member_left"}, {"channelId", channel_id}, {"memberId", member_id}});
    publisher_.user_event(member_id, {{"type", "channel_removed"}, {"channelId", channel_id}});
    // Withdraws the member's access on the publisher's side as well, in step with the deleted row.
    publisher_.revoke(member_id, channel_id);
    for (auto& other : member_ids(channel_id))
      publisher_.user_event(other, {{"type", "channel_updated"},
                                    {"channelId", channel_id},
                                    {"channel", {{"membershipsCount", member_ids(channel_id).size()}}}});
  });
}

void Workspace::set_archived(const std::string& user_id, const std::string& channel_id, bool archived) {
  Channel c = require_readable(channel_id, user_id);
  if (c.channel_type == "direct") throw invalid("a direct conversation cannot be archived");
  require_owner(c, user_id);
  // Asking for the state the channel is already in does nothing, so a repeated archive keeps the
  // first archiving time and sends no second event.
  if (c.archived_at.has_value() == archived) return;
  mutate([&] {
    // The timestamp doubles as the flag: a value means archived, NULL means open.
    db_.prepare("UPDATE channels SET archived_at = ? WHERE id = ?")
        .bind_all(archived ? std::optional<std::string>(iso8601(clock_.now())) : std::nullopt, channel_id)
        .run();
    Channel fresh = *find_channel(channel_id);
    for (auto& member : member_ids(channel_id)) {
      if (archived)
        publisher_.user_event(member, {{"type", "channel_archived"}, {"channelId", channel_id}});
      else
        publisher_.user_event(member, {{"type", "channel_added"},
                                       {"channel", channel_json(fresh, member)},
                                       {"unreadCount", unread(member, channel_id).count}});
    }
  });
}

// Changes the caller's own settings for the channel; no role is needed and only the caller is
// notified. Fields are validated together before the update, and the membership returned is read
// back from the table.
Membership Workspace::update_membership(const std::string& user_id, const std::string& channel_id,
                                        const json& fields) {
  require_readable(channel_id, user_id);
  if (!fields.is_object()) throw bad_request("expected a JSON object");
  std::optional<std::string> preference;
  // Three states are needed: the outer optional tells whether the field was sent, the inner one
  // whether it holds a name or clears the section. With one level, "not sent" and "set to null"
  // would look alike.
  std::optional<std::optional<std::string>> section;
  std::optional<bool> hidden;
  if (auto it = fields.find("notification_preference"); it != fields.end()) {
    static const std::set<std::string> allowed = {"all_messages", "mentions_only", "muted"};
    if (!it->is_string() || !allowed.count(it->get<std::string>()))
      throw invalid("notification_preference must be all_messages, mentions_only or muted");
    preference = it->get<std::string>();
  }
  if (auto it = fields.find("section"); it != fields.end()) {
    if (it->is_null()) {
      section = std::optional<std::string>();
    } else {
      if (!it->is_string()) throw invalid("section must be a string");
      std::string s = it->get<std::string>();
      if (s.size() > 80) throw invalid("section is too long");
      // An empty string clears the section just as null does, so "" is not stored as a section
      // name.
      section = s.empty() ? std::optional<std::string>() : std::optional<std::string>(s);
    }
  }
  if (auto it = fields.find("hidden"); it != fields.end()) {
    if (!it->is_boolean()) throw invalid("hidden must be a boolean");
    hidden = it->get<bool>();
  }
  if (!preference && !section && !hidden) throw invalid("nothing to change");
  return mutate([&] {
    ordered_json partial;
    if (preference) {
      db_.prepare("UPDATE memberships SET notification_preference = ? WHERE channel_id = ? AND user_id = ?")
          .bind_all(*preference, channel_id, user_id)
          .run();
      partial["notificationPreference"] = *preference;
    }
    if (section) {
      db_.prepare("UPDATE memberships SET section = ? WHERE channel_id = ? AND user_id = ?")
          .bind_all(*section, channel_id, user_id)
          .run();
      // A cleared section is sent as an explicit null, so the receiver can tell it from a section
      // that was not touched.
      partial["section"] = *section ? json(**section) : json(nullptr);
    }
    if (hidden) {
      db_.prepare("UPDATE memberships SET hidden = ? WHERE channel_id = ? AND user_id = ?")
          .bind_all(*hidden, channel_id, user_id)
          .run();
      partial["hidden"] = *hidden;
    }
    publisher_.user_event(user_id, {{"type", "channel_updated"}, {"channelId", channel_id}, {"channel", partial}});
    return *membership(channel_id, user_id);
  });
}

bool Workspace::toggle_favorite(const std::string& user_id, const std::string& channel_id) {
  require_readable(channel_id, user_id);
  return mutate([&] {
    // 1 - favorite turns 0 into 1 and 1 into 0 in a single statement; the new value is then read
    // back for the event and the caller.
    db_.prepare("UPDATE memberships SET favorite = 1 - favorite WHERE channel_id = ? AND user_id = ?")
        .bind_all(channel_id, user_id)
        .run();
    bool favorite = membership(channel_id, user_id)->favorite;
    publisher_.user_event(user_id, {{"type", "channel_updated"},
                                    {"channelId", channel_id},
                                    {"channel", {{"isFavorite", favorite}}}});
    return favorite;
  });
}

// Counts top-level messages after the read position, leaving out the user's own, deleted ones and
// those addressed to someone else. A non-member gets the default state instead of an error.
UnreadState Workspace::unread(const std::string& user_id, const std::string& channel_id) {
  auto m = membership(channel_id, user_id);
  if (!m) return {};
  // A mention is the text "](id)" in the content, and a message naming the user twice still adds 1
  // because the comparison gives 0 or 1. COALESCE is needed as SUM over no rows is NULL. The
  // numbered placeholders let one bound user id serve three places.
  auto st = db_.prepare(
      "SELECT COUNT(*), COALESCE(SUM(instr(content, '](' || ?1 || ')') > 0), 0) FROM messages "
      "WHERE channel_id = ?2 AND parent_id IS NULL AND pos > ?3 AND sender_id != ?1 AND deleted_at IS NULL "
      "AND (visible_to IS NULL OR visible_to = ?1)");
  st.bind_all(user_id, channel_id, m->last_read_pos);
  st.step();
  return {st.integer(0), st.integer(1)};
}

std::optional<std::string> Workspace::last_read_message_id(const std::string& user_id, const std::string& channel_id) {
  auto m = membership(channel_id, user_id);
  // Position 0 means nothing has been read, so there is no message to name.
  if (!m || m->last_read_pos == 0) return std::nullopt;
  // The read position may belong to a reply in a thread, so the nearest top-level message at or
  // before it is taken. With a top-level message at 4, a reply at 5 and a read position of 5, the
  // answer is the message at 4.
  auto st = db_.prepare(
      "SELECT id FROM messages WHERE channel_id = ? AND parent_id IS NULL AND pos <= ? AND "
      "(visible_to IS NULL OR visible_to = ?) ORDER BY pos DESC LIMIT 1");
  st.bind_all(channel_id, m->last_read_pos, user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

void Workspace::mark_read(const std::string& user_id, const std::string& channel_id, const std::string& message_id) {
  require_readable(channel_id, user_id);
  // Looked up on behalf of this user and channel before anything is written; only its position and
  // time are used afterwards.
  Message target = require_message(user_id, channel_id, message_id);
  mutate([&] {
    // The read position only moves forward: a late mark from another device changes nothing.
    db_.prepare("UPDATE memberships SET last_read_pos = MAX(last_read_pos, ?) WHERE channel_id = ? AND user_id = ?")
        .bind_all(target.pos, channel_id, user_id)
        .run();
    // Computed after the update and from the stored position, not from the target. With 20 stored
    // and a late mark for 12, MAX keeps 20 and the event reports the state at 20.
    auto state = unread(user_id, channel_id);
    auto last_id = last_read_message_id(user_id, channel_id);
    // The target's time is only a fallback for when no top-level message is found at or before the
    // position.
    std::string last_at = target.created_at;
    if (last_id)
      if (auto last = find_message(*last_id)) last_at = last->created_at;
    publisher_.user_event(user_id, {{"type", "read_state_update"},
                                    {"channelId", channel_id},
                                    {"lastReadAt", last_at},
                                    {"count", state.count},
                                    {"mentions", state.mentions}});
  });
}

// Serves a client catching up after since_seq, the last event it has seen. A reset tells it to
// reload instead, because the log cannot fill the gap. With floor 10 and last event 25, position
// 10 yields events from 11 on, 25 yields an empty page, and both 9 and 26 ask for a reset.
EventPage Workspace::events_since(const std::string& user_id, const std::string& channel_id, std::int64_t since_seq,
                                  int limit) {
  Channel c = require_readable(channel_id, user_id);
  EventPage page;
  // Events at or below the floor are gone; so is a position the channel never reached.
  if (since_seq < c.events_floor || since_seq > c.events_seq) {
    page.reset_required = true;
    return page;
  }
  // Events meant for someone else are skipped without counting, so a page is never empty
  // while visible events remain after it.
  auto st = db_.prepare("SELECT seq, visible_to, payload FROM channel_events WHERE channel_id = ? AND seq > ? ORDER BY seq");
  st.bind_all(channel_id, since_seq);
  while (st.step()) {
    auto visible_to = st.opt_text(1);
    if (visible_to && *visible_to != user_id) continue;
    // The page is declared incomplete only when a further visible event turns up. With limit 2 and
    // visible events 11, 13 and 14, the page holds 11 and 13, and reading 14 sets has_more;
    // without 14 it stays false.
    if (static_cast<int>(page.events.size()) == limit) {
      page.has_more = true;
      break;
    }
    ordered_json e = ordered_json::parse(st.text(2), nullptr, false);
    // A payload that does not parse is skipped without taking a place on the page.
    if (!e.is_discarded()) page.events.push_back(std::move(e));
  }
  return page;
}

}  // namespace velnix::dev
