// Messages, thread replies, reactions and pins, with the events each change produces.
#include <algorithm>

#include "core/ids.h"
#include "core/text.h"
#include "domain/agent_replies.h"
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// The limit counts bytes, not characters: 30000 accented letters of two UTF-8 bytes each make
// 60000 and are refused.
constexpr std::size_t kMaxContentBytes = 40000;

// The clause goes into the SQL as it stands, so callers pass fixed text with placeholders and bind
// the values afterwards. Sharing one column list lets read_message read the rows of every query
// built here.
std::string select_messages(const std::string& where) {
  return std::string("SELECT ") + kMessageColumns + " FROM messages WHERE " + where;
}

// An empty string counts as blank too, since the search finds nothing. post_message skips the
// blank test when files are attached, but edit_message always applies it.
void check_content(const std::string& content) {
  if (content.find_first_not_of(" \t\r\n") == std::string::npos) throw invalid("content must not be blank");
  if (content.size() > kMaxContentBytes) throw invalid("content is too long");
}

void check_emoji(const std::string& emoji) {
  if (emoji.empty() || emoji.size() > 64) throw invalid("emoji must be 1 to 64 bytes");
  // Reading the bytes as unsigned char lets UTF-8 emoji through: their bytes are 0x80 and above,
  // which a signed char would turn negative and so below 0x21.
  for (unsigned char c : emoji)
    if (c < 0x21 || c == 0x7f) throw invalid("emoji must not contain spaces or control characters");
}

ordered_json reaction_event(const char* type, const std::string& channel_id, const std::string& message_id,
                            const std::string& emoji, const std::string& actor_id) {
  return {{"type", type}, {"channelId", channel_id}, {"messageId", message_id}, {"emoji", emoji}, {"actorId", actor_id}};
}

}  // namespace

// A malformed id gives the same empty answer as an unknown one, without a query. Channel,
// visibility and deletion are not looked at here; require_message adds the first two.
std::optional<Message> Workspace::find_message(const std::string& id) {
  if (!is_valid_id(id)) return std::nullopt;
  auto st = db_.prepare(select_messages("id = ?"));
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  return read_message(st);
}

// A missing message, one from another channel and one hidden from the user all give the same "not
// found", so the error does not reveal that a hidden message exists. An empty user_id skips the
// visibility test, which is how the admin paths of edit_message and delete_message call it.
// Deleted messages are still returned, so a caller that must refuse them tests deleted_at itself.
Message Workspace::require_message(const std::string& user_id, const std::string& channel_id,
                                   const std::string& message_id) {
  auto m = find_message(message_id);
  if (!m || m->channel_id != channel_id || (!user_id.empty() && !visible(*m, user_id))) throw not_found("message");
  return *m;
}

// Pages walk back from the newest message, but each page is returned oldest first. With positions
// 1 to 5 and a limit of 2, the first call gives 4 and 5 with has_more set; passing message 4 as
// before then gives 2 and 3. Deleted messages are not filtered out.
MessagePage Workspace::messages(const std::string& user_id, const std::string& channel_id,
                                const std::optional<std::string>& before, int limit,
                                const std::optional<std::string>& parent_id) {
  require_readable(channel_id, user_id);
  std::int64_t before_pos = INT64_MAX;
  // The cursor is a message id that must be visible in this channel; its position becomes an
  // exclusive upper bound. Without a cursor, INT64_MAX leaves the range open.
  if (before) before_pos = require_message(user_id, channel_id, *before).pos;
  // Called only for its exception: an unknown or hidden parent gives an error instead of an empty
  // page.
  if (parent_id) require_message(user_id, channel_id, *parent_id);
  MessagePage page;
  // Both queries number their parameters alike so that one bind_all serves them. In the second,
  // "?2 IS NULL" gives the unused parent a place and holds because parent_id is empty on that
  // branch.
  auto st = parent_id ? db_.prepare(select_messages(
                            "channel_id = ?1 AND parent_id = ?2 AND pos < ?3 AND (visible_to IS NULL OR "
                            "visible_to = ?4) ORDER BY pos DESC LIMIT ?5"))
                      : db_.prepare(select_messages(
                            "channel_id = ?1 AND parent_id IS NULL AND ?2 IS NULL AND pos < ?3 AND (visible_to IS "
                            "NULL OR visible_to = ?4) ORDER BY pos DESC LIMIT ?5"));
  // One row more than the limit is requested; its arrival proves that older messages exist without
  // a separate count. Widening before the addition keeps a very large limit from overflowing int.
  st.bind_all(channel_id, parent_id, before_pos, user_id, static_cast<std::int64_t>(limit) + 1);
  while (st.step()) {
    if (static_cast<int>(page.messages.size()) == limit) {
      page.has_more = true;
      break;
    }
    page.messages.push_back(read_message(st));
  }
  // The descending order is needed for LIMIT to keep the newest rows, so chronological order has
  // to be restored afterwards.
  std::reverse(page.messages.begin(), page.messages.end());
  return page;
}

// The checks all come before mutate, so a refused message has stored nothing and published
// nothing. Inside mutate the row is written first, and the events, notifications and replies are
// then built from the stored message.
Message Workspace::post_message(const std::string& sender_id, const std::string& channel_id, NewMessage spec) {
  Channel c = require_readable(channel_id, sender_id);
  if (c.archived_at) throw forbidden("the channel is archived");
  // A message may be files alone, without text.
  if (spec.attachment_ids.empty()) check_content(spec.content);
  else if (spec.content.size() > kMaxContentBytes) throw invalid("content is too long");
  if (spec.client_id) {
    if (spec.client_id->empty() || spec.client_id->size() > 100) throw invalid("client_id must be 1 to 100 characters");
    // A retried send answers the message stored the first time.
    auto st = db_.prepare(select_messages("channel_id = ? AND sender_id = ? AND client_id = ?"));
    // The client_id is looked up together with channel and sender, so two senders may use the same
    // value without meeting each other's messages.
    st.bind_all(channel_id, sender_id, *spec.client_id);
    // Returning here means a retry causes no second event, notification or agent reply. The new
    // content is not compared with the stored one: the first message wins even if the text
    // differs.
    if (st.step()) return read_message(st);
  }
  if (spec.parent_id) {
    // Looking the parent up as the sender also stops replies to a message the sender cannot see.
    // The next test keeps threads one level deep, so a parent_id always names a root message.
    Message parent = require_message(sender_id, channel_id, *spec.parent_id);
    if (parent.parent_id) throw invalid("replies go to the thread's root message");
    if (parent.deleted_at) throw invalid("the thread's root message was deleted");
  }
  if (spec.visible_to && !membership(channel_id, *spec.visible_to)) throw invalid("visible_to must be a member");
  std::vector<Document> files = attachable_documents(sender_id, spec.attachment_ids);
  // Mentions are taken from the text once and stored beside it; notify_new_message later relies on
  // that stored list.
  Mentions mentions = parse_mentions(spec.content);
  std::string id = new_uuid();
  return mutate([&] {
    // A created_at given by the caller wins, yet value_or evaluates its argument first, so
    // next_stamp is called for every post. Null metadata and blocks are stored as SQL NULL, not as
    // the JSON text "null".
    db_.prepare("INSERT INTO messages (id, channel_id, parent_id, sender_id, content, message_type, created_at, "
                "metadata, blocks, client_id, visible_to, mentioned_actor_ids, mentioned_document_ids) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, channel_id, spec.parent_id, sender_id, spec.content, spec.message_type,
                  spec.created_at.value_or(iso8601(clock_.next_stamp())),
                  spec.metadata.is_null() ? std::optional<std::string>() : spec.metadata.dump(),
                  spec.blocks.is_null() ? std::optional<std::string>() : spec.blocks.dump(), spec.client_id,
                  spec.visible_to, json(mentions.actor_ids).dump(), json(mentions.document_ids).dump())
        .run();
    // The row is read back because pos is not among the inserted values, and the read marker below
    // needs it. The dereference holds since this id has just been inserted.
    Message m = *find_message(id);
    insert_attachments(m, files);
    // The sender has read everything up to their own message.
    if (!m.parent_id)
      db_.prepare("UPDATE memberships SET last_read_pos = ? WHERE channel_id = ? AND user_id = ?")
          .bind_all(m.pos, channel_id, sender_id)
          .run();
    // The message itself is announced first, so the thread count, unread counts and replies that
    // follow refer to something clients have already been told about.
    publisher_.channel_event(channel_id, {{"type", "new_message"}, {"message", message_json(m)}}, m.visible_to);
    if (m.parent_id) publish_parent_count(m);
    notify_new_message(c, m);
    schedule_agent_reply(c, m);
    answer_slash_command(c, m);
    return m;
  });
}

// The reply must have a parent_id, which is dereferenced unchecked; both callers test it first.
// The event holds only the root's id, channel and count, unlike the full message sent by
// edit_message, so receivers have to merge it. Call it after the reply is stored or marked
// deleted, or the count is out of date.
void Workspace::publish_parent_count(const Message& reply) {
  publisher_.channel_event(reply.channel_id, {{"type", "message_updated"},
                                              {"message",
                                               {{"id", *reply.parent_id},
                                                {"channelId", reply.channel_id},
                                                {"threadRepliesCount", reply_count(*reply.parent_id)}}}});
}

void Workspace::notify_new_message(const Channel& c, const Message& m) {
  if (m.parent_id) return;  // thread replies do not count as unread channel messages
  auto sender = find_user(m.sender_id);
  std::string preview = message_preview(m.content);
  std::string sender_name = sender ? sender->display_name : "";
  for (auto& [user, mem] : members(c.id)) {
    if (user.is_agent) continue;
    if (m.visible_to && *m.visible_to != user.id) continue;
    // Posting a channel message has already moved the sender's read marker to it, so the zeros can
    // be sent without a query.
    if (user.id == m.sender_id) {
      publisher_.user_event(user.id, {{"type", "read_state_update"},
                                      {"channelId", c.id},
                                      {"lastReadAt", m.created_at},
                                      {"count", 0},
                                      {"mentions", 0}});
      continue;
    }
    auto state = unread(user.id, c.id);
    bool muted = mem.notification_preference == "muted";
    bool mentioned = std::find(m.mentioned_actor_ids.begin(), m.mentioned_actor_ids.end(), user.id) !=
                     m.mentioned_actor_ids.end();
    // A mention always concerns the member. Otherwise the preference must be "all_messages" and
    // the channel must not be public: an unmentioned member of a public channel gets the new count
    // but no notification.
    bool concerned = mentioned || (c.channel_type == "direct" && mem.notification_preference == "all_messages") ||
                     (mem.notification_preference == "all_messages" && c.channel_type != "public");
    ordered_json event = {{"type", "unread_update"},
                          {"channelId", c.id},
                          {"count", state.count},
                          {"mentions", state.mentions},
                          {"lastMessage", {{"at", m.created_at}, {"preview", preview}, {"senderName", sender_name}}},
                          {"muted", muted}};
    // Muting wins even over a mention. A muted member still receives the event with its counts,
    // only without the notification part.
    if (concerned && !muted)
      event["notification"] = {{"senderId", m.sender_id}, {"senderName", sender_name}, {"content", m.content}};
    publisher_.user_event(user.id, event);
  }
}

void Workspace::schedule_agent_reply(const Channel& c, const Message& m) { agent_replies::schedule(*this, c, m); }

// An admin edit skips the write access, visibility and sender checks, but the message must still
// belong to the channel, not be deleted and get valid content.
Message Workspace::edit_message(const std::string& user_id, const std::string& channel_id,
                                const std::string& message_id, const std::string& content, bool as_admin) {
  if (!as_admin) require_writable(channel_id, user_id);
  Message m = require_message(as_admin ? "" : user_id, channel_id, message_id);
  if (!as_admin && m.sender_id != user_id) throw forbidden("only the sender may edit a message");
  if (m.deleted_at) throw invalid("a deleted message cannot be edited");
  check_content(content);
  Mentions mentions = parse_mentions(content);
  return mutate([&] {
    // The mentions are replaced along with the text so that the two stay in step. Only
    // message_updated follows: an edit sends no notification, even when it adds a mention.
    db_.prepare("UPDATE messages SET content = ?, edited_at = ?, mentioned_actor_ids = ?, mentioned_document_ids = ? "
                "WHERE id = ?")
        .bind_all(content, iso8601(clock_.now()), json(mentions.actor_ids).dump(), json(mentions.document_ids).dump(),
                  message_id)
        .run();
    Message fresh = *find_message(message_id);
    publisher_.channel_event(channel_id, {{"type", "message_updated"}, {"message", message_json(fresh)}},
                             fresh.visible_to);
    return fresh;
  });
}

// Deletion only sets deleted_at. The row stays, so replies keep their parent, and reads that must
// hide the message filter on that column.
void Workspace::delete_message(const std::string& user_id, const std::string& channel_id,
                               const std::string& message_id, bool as_admin) {
  Channel c = as_admin ? *find_channel(channel_id) : require_writable(channel_id, user_id);
  Message m = require_message(as_admin ? "" : user_id, channel_id, message_id);
  if (!as_admin && m.sender_id != user_id) {
    auto mine = membership(c.id, user_id);
    if (!mine || (mine->role != "owner" && mine->role != "admin"))
      throw forbidden("only the sender or a channel admin may delete a message");
  }
  // A repeated delete keeps the first deletion time and sends no second event.
  if (m.deleted_at) return;  // already deleted
  mutate([&] {
    db_.prepare("UPDATE messages SET deleted_at = ? WHERE id = ?").bind_all(iso8601(clock_.now()), message_id).run();
    publisher_.channel_event(channel_id, {{"type", "message_deleted"}, {"channelId", channel_id}, {"messageId", message_id}},
                             m.visible_to);
    // Replies are not part of the channel's unread counts, so deleting one changes only the root's
    // reply count, while deleting a root message can change members' badges.
    if (m.parent_id) publish_parent_count(m);
    else notify_unread_after_delete(c, m);
  });
}

void Workspace::notify_unread_after_delete(const Channel& c, const Message& m) {
  // Deleted messages do not count as unread: tell the members who had it unread their new
  // counts, or their badges would keep counting it.
  for (auto& [user, mem] : members(c.id)) {
    // A member whose marker has passed the message was not counting it: with last_read_pos 7,
    // deleting position 5 sends nothing, while deleting position 9 sends fresh counts.
    if (user.is_agent || user.id == m.sender_id || m.pos <= mem.last_read_pos) continue;
    if (m.visible_to && *m.visible_to != user.id) continue;
    auto state = unread(user.id, c.id);
    publisher_.user_event(user.id, {{"type", "unread_update"},
                                    {"channelId", c.id},
                                    {"count", state.count},
                                    {"mentions", state.mentions}});
  }
}

// Answers true only when a reaction was really added, so repeating the call is harmless and
// silent.
bool Workspace::add_reaction(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                             const std::string& emoji) {
  require_writable(channel_id, user_id);
  Message m = require_message(user_id, channel_id, message_id);
  if (m.deleted_at) throw invalid("a deleted message cannot get reactions");
  check_emoji(emoji);
  return mutate([&] {
    db_.prepare("INSERT OR IGNORE INTO reactions (id, message_id, actor_id, emoji, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind_all(new_uuid(), message_id, user_id, emoji, iso8601(clock_.next_stamp()))
        .run();
    // A row that breaks a uniqueness rule is skipped without an error, and only the change count
    // shows it. It must be read before any other write replaces it.
    if (db_.changes() == 0) return false;
    publisher_.channel_event(channel_id, reaction_event("reaction_added", channel_id, message_id, emoji, user_id),
                             m.visible_to);
    return true;
  });
}

// The delete matches the caller's own id, so nobody can remove another member's reaction. Unlike
// adding, this is allowed on a deleted message.
bool Workspace::remove_reaction(const std::string& user_id, const std::string& channel_id,
                                const std::string& message_id, const std::string& emoji) {
  require_writable(channel_id, user_id);
  Message m = require_message(user_id, channel_id, message_id);
  return mutate([&] {
    db_.prepare("DELETE FROM reactions WHERE message_id = ? AND actor_id = ? AND emoji = ?")
        .bind_all(message_id, user_id, emoji)
        .run();
    if (db_.changes() == 0) return false;
    publisher_.channel_event(channel_id, reaction_event("reaction_removed", channel_id, message_id, emoji, user_id),
                             m.visible_to);
    return true;
  });
}

bool Workspace::set_pinned(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                           bool pinned) {
  require_writable(channel_id, user_id);
  Message m = require_message(user_id, channel_id, message_id);
  if (pinned && m.deleted_at) throw invalid("a deleted message cannot be pinned");
  // Asking for the state it already has changes nothing, so pinning again keeps the first pin's
  // time, author and pin_id. Unpinning clears all three, and a later pin gets a new pin_id.
  if (m.pinned_at.has_value() == pinned) return false;
  return mutate([&] {
    if (pinned)
      db_.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ?, pin_id = ? WHERE id = ?")
          .bind_all(iso8601(clock_.next_stamp()), user_id, new_uuid(), message_id)
          .run();
    else
      db_.prepare("UPDATE messages SET pinned_at = NULL, pinned_by = NULL, pin_id = NULL WHERE id = ?")
          .bind_all(message_id)
          .run();
    publisher_.channel_event(channel_id, {{"type", pinned ? "message_pinned" : "message_unpinned"},
                                          {"channelId", channel_id},
                                          {"messageId", message_id}},
                             m.visible_to);
    return true;
  });
}

std::vector<Message> Workspace::pinned_messages(const std::string& user_id, const std::string& channel_id) {
  require_readable(channel_id, user_id);
  std::vector<Message> out;
  // Deleting a message leaves its pin columns set, so deleted_at has to be tested here or deleted
  // messages would stay in the list.
  auto st = db_.prepare(select_messages(
      "channel_id = ? AND pinned_at IS NOT NULL AND deleted_at IS NULL AND (visible_to IS NULL OR visible_to = ?) "
      "ORDER BY pinned_at DESC"));
  st.bind_all(channel_id, user_id);
  while (st.step()) out.push_back(read_message(st));
  return out;
}

}  // namespace velnix::dev
