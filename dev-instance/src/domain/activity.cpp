// The activity feed: mentions of the user and reactions to the user's messages, in the
// channels the user belongs to, newest first.
#include <algorithm>

#include "core/text.h"
#include "domain/workspace.h"

namespace velnix::dev {

std::vector<ActivityItem> Workspace::activity(const std::string& user_id, int limit) {
  std::vector<ActivityItem> items;
  // Through the mention index: the newest mentions first, without reading other messages.
  auto mentions = db_.prepare(
      "SELECT m.id, m.sender_id, m.channel_id, c.name, m.content, m.created_at FROM message_mentions mm "
      "JOIN messages m ON m.pos = mm.pos JOIN channels c ON c.id = m.channel_id "
      "JOIN memberships s ON s.channel_id = m.channel_id AND s.user_id = ?1 "
      "WHERE mm.actor_id = ?1 AND m.sender_id != ?1 AND m.deleted_at IS NULL "
      "AND (m.visible_to IS NULL OR m.visible_to = ?1) ORDER BY mm.pos DESC LIMIT ?2");
  mentions.bind_all(user_id, static_cast<std::int64_t>(limit));
  while (mentions.step()) {
    auto sender = find_user(mentions.text(1));
    items.push_back({mentions.text(0), "mention", sender ? sender->display_name : "", mentions.text(2),
                     mentions.text(3), message_preview(mentions.text(4)), mentions.text(5), std::nullopt});
  }
  auto reactions = db_.prepare(
      // Newest reactions first, stopping at the limit: starting from the user's messages
      // instead would read every message the user ever sent.
      "SELECT r.id, r.actor_id, m.channel_id, c.name, m.content, r.created_at, r.emoji FROM reactions r "
      "CROSS JOIN messages m ON m.id = r.message_id JOIN channels c ON c.id = m.channel_id "
      "JOIN memberships s ON s.channel_id = m.channel_id AND s.user_id = ?1 "
      "WHERE m.sender_id = ?1 AND r.actor_id != ?1 AND m.deleted_at IS NULL ORDER BY r.created_at DESC LIMIT ?2");
  reactions.bind_all(user_id, static_cast<std::int64_t>(limit));
  while (reactions.step()) {
    auto actor = find_user(reactions.text(1));
    items.push_back({reactions.text(0), "reaction", actor ? actor->display_name : "", reactions.text(2),
                     reactions.text(3), message_preview(reactions.text(4)), reactions.text(5), reactions.text(6)});
  }
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.created_at > b.created_at; });
  if (static_cast<int>(items.size()) > limit) items.resize(static_cast<std::size_t>(limit));
  return items;
}

}  // namespace velnix::dev
