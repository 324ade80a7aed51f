// The records of the wire format: camelCase keys in a fixed order.
#include "core/text.h"
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// Absent and malformed text both become JSON null. The false argument makes the parser return a
// discarded value instead of throwing, so one bad row cannot break a whole listing.
json parse_or_null(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json v = json::parse(*text, nullptr, false);
  return v.is_discarded() ? json(nullptr) : v;
}

// Anything but an array gives an empty list, and elements that are not strings are skipped.
std::vector<std::string> parse_ids(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (v.is_array())
    for (auto& e : v)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// Leaves the key out when there is no value, where other fields of these records write an explicit
// null.
template <typename T>
void put_opt(ordered_json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

}  // namespace

// The positions here are the indexes read_message uses, so a column inserted in the middle shifts
// all that follow. The names carry no table prefix: a query that joins must not expose a second
// column of the same name, which is why the search joins a subquery yielding only hit and score.
const char* const kMessageColumns =
    "pos, id, channel_id, parent_id, sender_id, content, message_type, created_at, edited_at, deleted_at, "
    "pinned_at, pin_id, metadata, blocks, client_id, visible_to, mentioned_actor_ids, mentioned_document_ids";

// Expects a statement already stepped onto a row selected with kMessageColumns.
Message Workspace::read_message(storage::Statement& st) {
  Message m;
  m.pos = st.integer(0);
  m.id = st.text(1);
  m.channel_id = st.text(2);
  m.parent_id = st.opt_text(3);
  m.sender_id = st.text(4);
  m.content = st.text(5);
  m.message_type = st.text(6);
  m.created_at = st.text(7);
  m.edited_at = st.opt_text(8);
  m.deleted_at = st.opt_text(9);
  m.pinned_at = st.opt_text(10);
  m.pin_id = st.opt_text(11);
  m.metadata = parse_or_null(st.opt_text(12));
  m.blocks = parse_or_null(st.opt_text(13));
  m.client_id = st.opt_text(14);
  m.visible_to = st.opt_text(15);
  m.mentioned_actor_ids = parse_ids(st.text(16));
  m.mentioned_document_ids = parse_ids(st.text(17));
  return m;
}

// Deleted replies do not count. COUNT(*) yields a row even without matches, so the result of
// step() needs no check.
std::int64_t Workspace::reply_count(const std::string& message_id) {
  auto st = db_.prepare("SELECT COUNT(*) FROM messages WHERE parent_id = ? AND deleted_at IS NULL");
  st.bind_all(message_id);
  st.step();
  return st.integer(0);
}

// Groups in one pass: index maps each emoji to its position in out. Rows (A, u1), (B, u2), (A, u3)
// give A position 0 and B position 1, and the result is A with count 2 and [u1, u3], then B with
// count 1. The rowid settles equal timestamps.
ordered_json Workspace::reactions_json(const std::string& message_id) {
  ordered_json out = ordered_json::array();
  std::map<std::string, std::size_t> index;
  auto st = db_.prepare("SELECT emoji, actor_id FROM reactions WHERE message_id = ? ORDER BY created_at, rowid");
  st.bind_all(message_id);
  while (st.step()) {
    std::string emoji = st.text(0);
    // emplace leaves an existing entry alone, so out.size() is used only for a new emoji, as the
    // position it is about to take.
    auto [it, fresh] = index.emplace(emoji, out.size());
    if (fresh) out.push_back({{"emoji", emoji}, {"count", 0}, {"actorIds", ordered_json::array()}});
    auto& r = out[it->second];
    r["count"] = r["count"].get<int>() + 1;
    r["actorIds"].push_back(st.text(1));
  }
  return out;
}

// Takes no viewer, so the same record suits whoever receives it; callers decide beforehand who may
// see the message. An unknown sender still gives a complete record, with an empty name and the
// looks of a person.
ordered_json Workspace::message_json(const Message& m) {
  auto sender = find_user(m.sender_id);
  ordered_json j;
  j["id"] = m.id;
  j["channelId"] = m.channel_id;
  if (m.parent_id) j["parentId"] = *m.parent_id;
  j["senderId"] = m.sender_id;
  j["senderName"] = sender ? sender->display_name : "";
  j["senderType"] = sender ? actor_type_name(*sender) : "User";
  j["senderActorType"] = sender && sender->is_agent ? "bot" : "human";
  j["senderAvatarUrl"] = sender && sender->avatar_url ? json(*sender->avatar_url) : json(nullptr);
  j["senderAvatarColor"] = sender ? sender->avatar_color : "#6366f1";
  // A deleted message keeps its place in the list but not its text.
  j["content"] = m.deleted_at ? "" : m.content;
  j["messageType"] = m.message_type;
  // A reply reports 0 without running the count query.
  j["threadRepliesCount"] = m.parent_id ? 0 : reply_count(m.id);
  j["mentionedActorIds"] = m.mentioned_actor_ids;
  j["mentionedDocumentIds"] = m.mentioned_document_ids;
  j["createdAt"] = m.created_at;
  put_opt(j, "editedAt", m.edited_at);
  put_opt(j, "deletedAt", m.deleted_at);
  // The pin columns may outlive a deletion, so a deleted message is reported as not pinned
  // whatever they hold.
  j["pinned"] = m.pinned_at.has_value() && !m.deleted_at;
  j["reactions"] = m.deleted_at ? ordered_json::array() : reactions_json(m.id);
  j["attachments"] = m.deleted_at ? ordered_json::array() : attachments_json(m.id);
  if (!m.blocks.is_null() && !m.deleted_at) j["blocks"] = m.blocks;
  // The recipient of a private message travels inside the metadata, added to a copy so that m
  // stays unchanged. Stored metadata that is not an object is left out, and the key is absent when
  // nothing remains.
  ordered_json meta = m.metadata.is_object() ? ordered_json(m.metadata) : ordered_json::object();
  if (m.visible_to) meta["visible_to"] = *m.visible_to;
  if (!meta.empty()) j["metadata"] = meta;
  put_opt(j, "clientId", m.client_id);
  return j;
}

// Filters by viewer, so the channel preview cannot show a message meant for someone else. Order
// follows pos, not the creation time.
std::optional<Message> Workspace::latest_top_level(const std::string& channel_id, const std::string& viewer_id) {
  auto st = db_.prepare(std::string("SELECT ") + kMessageColumns +
                        " FROM messages WHERE channel_id = ? AND parent_id IS NULL AND deleted_at IS NULL "
                        "AND (visible_to IS NULL OR visible_to = ?) ORDER BY pos DESC LIMIT 1");
  st.bind_all(channel_id, viewer_id);
  if (!st.step()) return std::nullopt;
  return read_message(st);
}

// Built for one viewer: role, favorite, section, hidden flag, preview and the name of a direct
// channel depend on who looks, so the result must not be reused for another user.
ordered_json Workspace::channel_json(const Channel& c, const std::string& viewer_id) {
  ordered_json j;
  j["id"] = c.id;
  j["name"] = c.name;
  put_opt(j, "description", c.description);
  put_opt(j, "topic", c.topic);
  j["channelType"] = c.channel_type;
  j["createdAt"] = c.created_at;
  if (c.creator_id) {
    if (auto creator = find_user(*c.creator_id)) {
      j["creatorId"] = creator->id;
      j["creatorName"] = creator->display_name;
      if (creator->avatar_url) j["creatorAvatarUrl"] = *creator->avatar_url;
      j["creatorActorType"] = creator->is_agent ? "bot" : "human";
      j["creatorAvatarColor"] = creator->avatar_color;
    }
  }
  // A viewer who is not a member gets no memberRole and the default values below.
  auto mine = membership(c.id, viewer_id);
  if (mine) j["memberRole"] = mine->role;
  auto ids = member_ids(c.id);
  j["membershipsCount"] = ids.size();
  j["isFavorite"] = mine ? mine->favorite : false;
  j["section"] = mine && mine->section ? json(*mine->section) : json(nullptr);
  j["hidden"] = mine ? mine->hidden : false;
  j["notificationPreference"] = mine ? mine->notification_preference : "all_messages";
  if (auto last = latest_top_level(c.id, viewer_id)) {
    j["lastMessageAt"] = last->created_at;
    j["lastMessagePreview"] = message_preview(last->content);
    auto sender = find_user(last->sender_id);
    j["lastMessageSenderName"] = sender ? sender->display_name : "";
  }
  // A direct channel takes the name of the first member who is not the viewer, replacing the name
  // set above. With members [a, b] and viewer a, a is skipped and b is used; with [a] alone, the
  // size test lets a stand for itself. The loop ends after that one member even if the user is not
  // found, and the stored name then stays.
  if (c.channel_type == "direct") {
    for (auto& id : ids) {
      if (id == viewer_id && ids.size() > 1) continue;
      if (auto other = find_user(id)) {
        j["name"] = other->display_name;
        j["otherMemberId"] = other->id;
        j["otherMemberType"] = actor_type_name(*other);
        j["otherMemberActorType"] = other->is_agent ? "bot" : "human";
        if (other->avatar_url) j["otherMemberAvatarUrl"] = *other->avatar_url;
        j["otherMemberAvatarColor"] = other->avatar_color;
      }
      break;
    }
  }
  if (!c.mission_context.is_null()) j["missionContext"] = c.mission_context;
  if (!c.metadata.is_null()) j["metadata"] = c.metadata;
  put_opt(j, "archivedAt", c.archived_at);
  return j;
}

// Carries the email address, which the actor and member records leave out.
ordered_json Workspace::user_profile_json(const User& u) {
  return {{"id", u.id},
          {"firstName", u.first_name},
          {"lastName", u.last_name},
          {"displayName", u.display_name},
          {"email", u.email},
          {"avatarUrl", u.avatar_url ? json(*u.avatar_url) : json(nullptr)},
          {"actorType", u.is_agent ? "bot" : "human"},
          {"avatarColor", u.avatar_color}};
}

ordered_json Workspace::actor_summary_json(const User& u) {
  return {{"id", u.id},
          {"displayName", u.display_name},
          {"type", actor_type_name(u)},
          {"actorType", u.is_agent ? "bot" : "human"},
          {"avatarUrl", u.avatar_url ? json(*u.avatar_url) : json(nullptr)},
          {"avatarColor", u.avatar_color}};
}

ordered_json Workspace::agent_profile_json(const User& u) {
  auto field = [&](const char* k, json fallback) { return u.profile.value(k, fallback); };
  ordered_json j = actor_summary_json(u);
  j["model"] = field("model", "");
  j["tools"] = field("tools", json::array());
  j["jobTitle"] = field("jobTitle", "");
  j["headline"] = field("headline", "");
  j["description"] = field("description", "");
  j["bio"] = field("bio", "");
  j["expertise"] = field("expertise", json::array());
  // Repeats four fields already set above, read back from j so that both places agree.
  j["presentation"] = {{"jobTitle", j["jobTitle"]},
                       {"headline", j["headline"]},
                       {"bio", j["bio"]},
                       {"expertise", j["expertise"]}};
  return j;
}

// Agents count as online without asking the sink. For a person, sink() dereferences its pointer,
// so a sink must be set before this is called.
ordered_json Workspace::member_json(const User& u, const Membership& m) {
  return {{"id", u.id},
          {"name", u.display_name},
          {"type", actor_type_name(u)},
          {"actorType", u.is_agent ? "bot" : "human"},
          {"avatarUrl", u.avatar_url ? json(*u.avatar_url) : json(nullptr)},
          {"avatarColor", u.avatar_color},
          {"online", u.is_agent || publisher_.sink().is_online(u.id)},
          {"role", m.role}};
}

}  // namespace velnix::dev
