// Who is online, away or offline, derived from live connections, heartbeats and the
// away/available choice. Pure bookkeeping: the hub feeds it and publishes the changes.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnix::dev::realtime {

enum class PresenceStatus { offline, online, away };

std::string_view to_string(PresenceStatus status);

class PresenceTracker {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  explicit PresenceTracker(std::chrono::seconds expiry) : expiry_(expiry) {}

  // Each operation answers the user's new status when it differs from the last one
  // answered for that user (the last one published), nothing otherwise.
  std::optional<PresenceStatus> connected(const std::string& user_id, TimePoint now);
  std::optional<PresenceStatus> disconnected(const std::string& user_id, TimePoint now);
  std::optional<PresenceStatus> heartbeat(const std::string& user_id, TimePoint now);
  std::optional<PresenceStatus> set_away(const std::string& user_id, bool away, TimePoint now);
  /// Users whose heartbeat expired since the last call, with their new status.
  std::vector<std::pair<std::string, PresenceStatus>> expire(TimePoint now);

  PresenceStatus status(const std::string& user_id, TimePoint now) const;
  /// Users with at least one live connection, in id order.
  std::vector<std::string> connected_users() const;

 private:
  struct Entry {
    int connections = 0;
    TimePoint last_seen{};
    bool away = false;
    PresenceStatus published = PresenceStatus::offline;
  };

  PresenceStatus compute(const Entry& entry, TimePoint now) const;
  std::optional<PresenceStatus> settle(const std::string& user_id, TimePoint now);

  std::chrono::seconds expiry_;
  std::map<std::string, Entry> users_;
};

}  // namespace velnix::dev::realtime
