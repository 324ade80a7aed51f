/*
 * Numbers and stores channel events, then queues closures that reach the sink only at flush().
 * User events and revocations are queued without a stored row. The three kinds share one queue, so
 * they go out in the order they were made.
 */
#include "domain/publisher.h"

namespace velnix::dev {

std::int64_t Publisher::channel_event(const std::string& channel_id, ordered_json event,
                                      const std::optional<std::string>& visible_to) {
  auto next = db_.prepare("UPDATE channels SET events_seq = events_seq + 1 WHERE id = ? RETURNING events_seq");
  next.bind_all(channel_id);
  if (!next.step()) return 0;
  std::int64_t seq = next.integer(0);
  next.run();
  event["seq"] = seq;
  db_.prepare("INSERT INTO channel_events (channel_id, seq, visible_to, payload) VALUES (?, ?, ?, ?)")
      .bind_all(channel_id, seq, visible_to, event.dump())
      .run();
  // With a retention of 3 and seq 10, floor is 7: events 8 to 10 stay. Zero or less keeps
  // everything.
  if (retention_ > 0 && seq > retention_) {
    std::int64_t floor = seq - retention_;
    db_.prepare("DELETE FROM channel_events WHERE channel_id = ? AND seq <= ?").bind_all(channel_id, floor).run();
    db_.prepare("UPDATE channels SET events_floor = MAX(events_floor, ?) WHERE id = ?").bind_all(floor, channel_id).run();
  }
  pending_.push_back([this, channel_id, event = std::move(event), visible_to] {
    sink_->channel_event(channel_id, event, visible_to);
  });
  return seq;
}

void Publisher::user_event(const std::string& user_id, ordered_json event) {
  pending_.push_back([this, user_id, event = std::move(event)] { sink_->user_event(user_id, event); });
}

void Publisher::revoke(const std::string& user_id, const std::string& channel_id) {
  pending_.push_back([this, user_id, channel_id] { sink_->revoke_channel(user_id, channel_id); });
}

void Publisher::flush() {
  // Emptied before sending, so an event queued by the sink meanwhile waits for the next flush.
  // Without a sink the batch is dropped.
  auto batch = std::move(pending_);
  pending_.clear();
  if (!sink_) return;
  for (auto& send : batch) send();
}

}  // namespace velnix::dev
