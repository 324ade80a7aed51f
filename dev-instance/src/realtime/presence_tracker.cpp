/*
 * Turns connection counts, last-seen times and an away choice into one status per user, and
 * reports that status only when it differs from the one reported before. The event methods update
 * the user's map entry and hand over to settle, which recomputes, remembers and reports; expire
 * does the same across the map when only time has moved. There is no lock here, so callers must
 * serialize their calls.
 */
#include "realtime/presence_tracker.h"

namespace velnix::dev::realtime {

std::string_view to_string(PresenceStatus status) {
  switch (status) {
    case PresenceStatus::online: return "online";
    case PresenceStatus::away: return "away";
    case PresenceStatus::offline: break;
  }
  return "offline";
}

PresenceStatus PresenceTracker::compute(const Entry& entry, TimePoint now) const {
  // The away choice is looked at last, so an away user still expires. The age test is strict: with
  // an expiry of 300 s, a user last seen exactly 300 s ago still counts as present.
  if (entry.connections <= 0) return PresenceStatus::offline;
  if (now - entry.last_seen > expiry_) return PresenceStatus::offline;
  return entry.away ? PresenceStatus::away : PresenceStatus::online;
}

std::optional<PresenceStatus> PresenceTracker::settle(const std::string& user_id, TimePoint now) {
  auto it = users_.find(user_id);
  if (it == users_.end()) return std::nullopt;
  auto& entry = it->second;
  auto current = compute(entry, now);
  // Compare before published is overwritten, and leave entry alone once the erase below has run. A
  // removed user was just recorded as offline, which is also a new entry's default, so a reconnect
  // is reported as a change.
  bool changed = current != entry.published;
  entry.published = current;
  if (entry.connections <= 0) users_.erase(it);  // nothing left worth remembering
  if (!changed) return std::nullopt;
  return current;
}

std::optional<PresenceStatus> PresenceTracker::connected(const std::string& user_id, TimePoint now) {
  auto& entry = users_[user_id];
  ++entry.connections;
  entry.last_seen = now;
  return settle(user_id, now);
}

std::optional<PresenceStatus> PresenceTracker::disconnected(const std::string& user_id, TimePoint now) {
  auto it = users_.find(user_id);
  if (it == users_.end()) return std::nullopt;
  // A fresh session starts available again, as the client's own status does.
  if (--it->second.connections <= 0) it->second.away = false;
  return settle(user_id, now);
}

std::optional<PresenceStatus> PresenceTracker::heartbeat(const std::string& user_id, TimePoint now) {
  auto it = users_.find(user_id);
  if (it == users_.end()) return std::nullopt;
  it->second.last_seen = now;
  return settle(user_id, now);
}

std::optional<PresenceStatus> PresenceTracker::set_away(const std::string& user_id, bool away, TimePoint now) {
  auto it = users_.find(user_id);
  if (it == users_.end()) return std::nullopt;
  it->second.away = away;
  it->second.last_seen = now;  // choosing a status proves the user is there
  return settle(user_id, now);
}

std::vector<std::pair<std::string, PresenceStatus>> PresenceTracker::expire(TimePoint now) {
  std::vector<std::pair<std::string, PresenceStatus>> changes;
  for (auto& [user_id, entry] : users_) {
    // Expired entries stay in the map, so a later heartbeat finds the user and reports them as
    // back.
    auto current = compute(entry, now);
    if (current != entry.published) {
      entry.published = current;
      changes.emplace_back(user_id, current);
    }
  }
  return changes;
}

PresenceStatus PresenceTracker::status(const std::string& user_id, TimePoint now) const {
  auto it = users_.find(user_id);
  return it == users_.end() ? PresenceStatus::offline : compute(it->second, now);
}

std::vector<std::string> PresenceTracker::connected_users() const {
  std::vector<std::string> out;
  for (const auto& [user_id, entry] : users_)
    if (entry.connections > 0) out.push_back(user_id);
  return out;
}

}  // namespace velnix::dev::realtime
