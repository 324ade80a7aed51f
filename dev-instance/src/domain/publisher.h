// Channel events are stored in the channel's log with their sequence number before anything
// is broadcast, so a replay from the events endpoint serves the very events sent live.
// Broadcasts wait until the surrounding transaction commits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/database.h"

namespace velnix::dev {

using ordered_json = nlohmann::ordered_json;

/// Where events go once stored: the real-time service, or nothing in tools without one.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void channel_event(const std::string& channel_id, const ordered_json& event,
                             const std::optional<std::string>& visible_to) = 0;
  virtual void user_event(const std::string& user_id, const ordered_json& event) = 0;
  virtual void revoke_channel(const std::string& user_id, const std::string& channel_id) = 0;
  virtual bool is_online(const std::string& user_id) = 0;
};

class NullSink : public EventSink {
 public:
  void channel_event(const std::string&, const ordered_json&, const std::optional<std::string>&) override {}
  void user_event(const std::string&, const ordered_json&) override {}
  void revoke_channel(const std::string&, const std::string&) override {}
  bool is_online(const std::string&) override { return false; }
};

class Publisher {
 public:
  Publisher(storage::Database& db, std::int64_t retention) : db_(db), retention_(retention) {}

  void set_sink(EventSink* sink) { sink_ = sink; }
  EventSink& sink() { return *sink_; }

  /// Appends the event to the channel's log (adding "seq") and queues its broadcast.
  std::int64_t channel_event(const std::string& channel_id, ordered_json event,
                             const std::optional<std::string>& visible_to = std::nullopt);
  void user_event(const std::string& user_id, ordered_json event);
  void revoke(const std::string& user_id, const std::string& channel_id);

  /// Sends what was queued (after commit) or forgets it (after rollback).
  void flush();
  void discard() { pending_.clear(); }

 private:
  storage::Database& db_;
  std::int64_t retention_;
  EventSink* sink_ = nullptr;
  std::vector<std::function<void()>> pending_;
};

}  // namespace velnix::dev
