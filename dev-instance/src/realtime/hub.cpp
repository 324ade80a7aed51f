/*
 * Tracks WebSocket connections and their subscriptions and routes events to those that should hear
 * them. accept() authenticates an upgrade and starts the handshake; the connection then reports
 * through on_open, on_text and on_closed, and client commands become subscriptions, typing notices
 * or presence changes. Stream events find their receivers through the streams_ index, while
 * presence and user events scan for presence subscriptions. One mutex guards the shared state, and
 * the backend is called with it released, so a backend that calls back into the hub does not
 * deadlock. A ping timer also drives presence expiry until shutdown() stops it.
 */
#include "realtime/hub.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/field.hpp>

#include "realtime/connection.h"
#include "realtime/presence_tracker.h"
#include "realtime/protocol.h"

namespace velnix::dev::realtime {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using ordered_json = nlohmann::ordered_json;

// Used for refused tokens, revoked users and restarts; shutdown() and connections that open after
// it get the going-away code instead.
constexpr std::uint16_t kCloseNormal = 1000;
constexpr std::uint16_t kCloseGoingAway = 1001;

// A template because both plain and ordered JSON are sent. The default error handler would throw
// on invalid UTF-8; this one writes the replacement character and keeps the rest of the text.
template <typename Json>
std::string to_text(const Json& value) {
  // Stored texts are not guaranteed to be valid UTF-8; never let that end the server.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The text is immutable and shared, so one buffer can sit in the queues of many connections at
// once.
Frame make_frame(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

// Missing, non-string and empty values all come back as nothing, so callers have a single failure
// case: {"channel_id": 5} and {"channel_id": ""} are treated alike.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

struct Subscription {
  enum class Kind { stream, presence, pubsub };
  Kind kind;
  std::string channel_id;  // streams: the channel; pubsub: the index key of the signed stream
  // pubsub only: the user and channel the stream name was signed for (to revoke it)
  std::string signed_user, signed_channel;
};

// Presence subscriptions have no entry in streams_; presence_targets() finds them by scanning the
// connections. Code that adds or removes a subscription must ask this first to keep the index in
// step.
bool indexed(const Subscription& s) { return s.kind != Subscription::Kind::presence; }

// Channels and signed streams share the streams_ map. The prefix keeps a signed stream named "c1"
// under "$pubsub:c1", apart from the subscribers of channel "c1".
std::string pubsub_key(const std::string& stream) { return "$pubsub:" + stream; }

// The user id is empty for an anonymous connection. Subscriptions are keyed by the exact
// identifier text, so two spellings of the same channel count as two subscriptions and each gets
// its own frame.
struct ConnectionEntry {
  std::shared_ptr<Connection> connection;
  std::string user_id;
  std::map<std::string, Subscription> subscriptions;  // by identifier text
};

/// A subscription that is to receive one frame.
struct Target {
  // The shared pointer keeps the connection alive after the lock is released, even if it closes
  // and leaves the map before the frame is sent.
  std::shared_ptr<Connection> connection;
  std::string identifier;
  std::string user_id;
};

}  // namespace

// Must be owned by a shared_ptr, since connections, the timer and shutdown() take weak or shared
// pointers to it. Connections hold it weakly while its entries own them, which avoids an ownership
// cycle.
class HubCore final : public ConnectionListener, public std::enable_shared_from_this<HubCore> {
 public:
  HubCore(asio::io_context& io, RealtimeBackend& backend, Clock clock, HubOptions options)
      : backend_(backend),
        clock_(std::move(clock)),
        options_(options),
        ping_timer_(asio::make_strand(io)),
        presence_(options.presence_expiry) {}

  // Separate from the constructor because weak_from_this() is still empty there; a timer armed
  // that early could not find its way back to on_ping().
  void start() { schedule_ping(); }

  void accept(boost::beast::tcp_stream stream, http::request<http::string_body> request) {
    {
      std::lock_guard lock(mutex_);
      if (shut_down_) return;  // the stream closes as it goes out of scope
    }
    // A refused token still upgrades; the refusal is told in the protocol (on_open).
    std::string token = protocol::query_parameter(request.target(), "token");
    // Three outcomes: a token gives whatever authenticate() answers, no token with streams=signed
    // gives an empty user, and neither leaves nothing, which on_open() refuses. A token wins over
    // streams=signed, so a bad token does not fall back to anonymous access.
    std::optional<std::string> user_id;
    if (!token.empty()) user_id = backend_.authenticate(token);
    // Anonymous (empty user): the signed stream names are the only credential it may use.
    else if (protocol::query_parameter(request.target(), "streams") == "signed") user_id = std::string();
    std::string subprotocol = protocol::choose_subprotocol(request[http::field::sec_websocket_protocol]);
    ConnectionLimits limits{options_.max_queued_bytes, options_.max_incoming_frame_bytes};
    // The id is taken without the lock, which is why next_id_ is atomic. The connection enters
    // connections_ only in on_open(), once the handshake is done.
    start_websocket_connection(next_id_++, std::move(user_id), std::move(stream), std::move(request),
                               std::move(subprotocol), limits, weak_from_this());
  }

  // ---- connection life ---------------------------------------------------------------

  void on_open(const std::shared_ptr<Connection>& connection) override {
    // A refused connection is not put in connections_, so later calls to on_text() and on_closed()
    // find no entry and return without touching presence.
    if (!connection->user_id()) {
      connection->send_and_close(make_frame(protocol::disconnect_frame("unauthorized", false)), kCloseNormal);
      return;
    }
    const std::string& user_id = *connection->user_id();
    std::optional<PresenceStatus> change;
    {
      std::lock_guard lock(mutex_);
      // Covers a handshake that was under way when shutdown() ran: shutdown() closes only the
      // connections in the map, so this one has to be closed here.
      if (shut_down_) {
        connection->close(kCloseGoingAway);
        return;
      }
      connections_[connection->id()] = ConnectionEntry{connection, user_id, {}};
      // Under the lock, so that no ping overtakes the welcome.
      connection->send(make_frame(protocol::welcome_frame()));
      if (!user_id.empty()) change = presence_.connected(user_id, clock_());
    }
    // Must come after the lock is released, because publishing takes the same non-recursive mutex
    // in presence_targets().
    if (change) publish_presence(user_id, *change);
  }

  void on_closed(const std::shared_ptr<Connection>& connection) override {
    std::optional<PresenceStatus> change;
    std::string user_id;
    {
      std::lock_guard lock(mutex_);
      auto it = connections_.find(connection->id());
      if (it == connections_.end()) return;
      user_id = it->second.user_id;
      // The index entries must go along with the connection. send_to_stream() looks up each
      // indexed id with at(), which would throw for an id that is no longer in connections_.
      for (const auto& [identifier, subscription] : it->second.subscriptions)
        if (indexed(subscription)) unindex(connection->id(), identifier, subscription.channel_id);
      connections_.erase(it);
      if (!user_id.empty()) change = presence_.disconnected(user_id, clock_());
      // The tracker is still updated during shutdown, but the change is not announced to
      // connections that are themselves closing.
      if (shut_down_) change.reset();
    }
    if (change) publish_presence(user_id, *change);
  }

  void on_text(const std::shared_ptr<Connection>& connection, std::string text) override {
    auto command = protocol::parse_command(text);
    if (!command) return;
    std::string user_id;
    std::optional<Subscription> subscription;
    {
      // The subscription is copied out so that the command can run without the lock and call the
      // backend. It may be revoked meanwhile, so register_subscription() and unsubscribe() look
      // everything up again.
      std::lock_guard lock(mutex_);
      auto it = connections_.find(connection->id());
      if (it == connections_.end()) return;
      user_id = it->second.user_id;
      auto sub = it->second.subscriptions.find(command->identifier);
      if (sub != it->second.subscriptions.end()) subscription = sub->second;
    }
    switch (command->kind) {
      case protocol::Command::Kind::subscribe:
        // Repeating a subscribe with the same identifier is ignored without a second confirmation,
        // and a message for an identifier that is not subscribed is ignored too.
        if (!subscription) subscribe(connection, user_id, command->identifier);
        break;
      case protocol::Command::Kind::unsubscribe:
        if (subscription) unsubscribe(connection->id(), command->identifier);
        break;
      case protocol::Command::Kind::message:
        if (subscription) perform(user_id, *subscription, command->data);
        break;
    }
  }

  // ---- subscriptions -----------------------------------------------------------------

  void subscribe(const std::shared_ptr<Connection>& connection, const std::string& user_id,
                 const std::string& identifier) {
    auto params = protocol::parse_identifier(identifier);
    if (!params) return;
    // Needs parse_identifier() to have ensured a string under "channel"; get_ref throws on another
    // type.
    const auto& channel = (*params)["channel"].get_ref<const std::string&>();
    // An anonymous connection is rejected here for anything but signed streams, before the backend
    // is asked about an empty user id.
    if (user_id.empty() && channel != protocol::kPubSubChannel) {
      connection->send(make_frame(protocol::reject_frame(identifier)));
      return;
    }
    if (channel == protocol::kStreamChannel) {
      auto channel_id = text_field(*params, "channel_id");
      // Membership is checked when subscribing, not for each event, so a user who leaves a channel
      // has to be cut off through revoke_channel().
      if (!channel_id || !backend_.is_channel_member(user_id, *channel_id)) {
        connection->send(make_frame(protocol::reject_frame(identifier)));
        return;
      }
      register_subscription(connection, identifier, {Subscription::Kind::stream, *channel_id});
    } else if (channel == protocol::kPresenceChannel) {
      // Registering first means that a status change during the building of the snapshot still
      // reaches this client as an update. The snapshot is built after the lock is released, since
      // it asks the backend and takes the lock itself.
      if (register_subscription(connection, identifier, {Subscription::Kind::presence, {}}))
        connection->send(make_frame(protocol::data_frame(identifier, to_text(presence_snapshot(user_id)))));
    } else if (channel == protocol::kPubSubChannel) {
      auto signed_name = text_field(*params, "signed_stream_name");
      std::optional<SignedStream> stream;
      if (signed_name) stream = backend_.verify_signed_stream(*signed_name);
      if (!stream) {
        connection->send(make_frame(protocol::reject_frame(identifier)));
        return;
      }
      // Keeps the user and channel the name was signed for, which may differ from the user of this
      // connection; revoke_signed_streams() matches on them.
      Subscription subscription{Subscription::Kind::pubsub, pubsub_key(stream->stream), stream->user_id,
                                stream->channel_id};
      std::vector<Frame> backlog;
      // The backlog is serialized before the lock is taken, which leaves only the queueing for
      // register_subscription().
      for (const auto& event : stream->backlog) backlog.push_back(make_frame(protocol::data_frame(identifier, to_text(event))));
      register_subscription(connection, identifier, subscription, backlog);
    }
    // Any other channel class: nothing on the wire, as a real server does.
  }

  // Returns false and sends nothing if the connection has gone or the identifier is already taken.
  // Map, index and confirmation change under one lock, so a publisher sees either no subscription
  // or a complete one.
  bool register_subscription(const std::shared_ptr<Connection>& connection, const std::string& identifier,
                             Subscription subscription, const std::vector<Frame>& backlog = {}) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection->id());
    if (it == connections_.end()) return false;
    if (!it->second.subscriptions.emplace(identifier, subscription).second) return false;
    if (indexed(subscription)) streams_[subscription.channel_id][connection->id()].insert(identifier);
    // Under the lock, so that the confirmation and the backlog come before the first event.
    connection->send(make_frame(protocol::confirm_frame(identifier)));
    for (const auto& frame : backlog) connection->send(frame);
    return true;
  }

  void unsubscribe(std::uint64_t connection_id, const std::string& identifier) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(connection_id);
    if (it == connections_.end()) return;
    auto sub = it->second.subscriptions.find(identifier);
    if (sub == it->second.subscriptions.end()) return;
    // The index entry goes first because its key is read from the subscription that the next line
    // destroys.
    if (indexed(sub->second)) unindex(connection_id, identifier, sub->second.channel_id);
    it->second.subscriptions.erase(sub);
  }

  // Caller holds the lock.
  void unindex(std::uint64_t connection_id, const std::string& identifier, const std::string& channel_id) {
    // Removes emptied levels as well. If connection 7 holds identifiers A and B on c1, removing A
    // leaves {B}; removing B also drops 7 and, if it was the last subscriber, c1 itself. A channel
    // found in streams_ therefore has a subscriber.
    auto channel = streams_.find(channel_id);
    if (channel == streams_.end()) return;
    auto subscriber = channel->second.find(connection_id);
    if (subscriber != channel->second.end()) {
      subscriber->second.erase(identifier);
      if (subscriber->second.empty()) channel->second.erase(subscriber);
    }
    if (channel->second.empty()) streams_.erase(channel);
  }

  // ---- actions -----------------------------------------------------------------------

  void perform(const std::string& user_id, const Subscription& subscription, const nlohmann::json& data) {
    // Relies on the parsed command carrying a string "action"; the const operator[] does not add a
    // missing key.
    const auto& action = data["action"].get_ref<const std::string&>();
    if (subscription.kind == Subscription::Kind::pubsub) return;  // a signed stream only listens
    if (subscription.kind == Subscription::Kind::stream) {
      // No membership check is needed here, since subscribing to the stream already required one
      // and a revoked subscription is no longer found by on_text().
      if (action == "typing") send_typing(user_id, subscription.channel_id);
      return;
    }
    if (action == "heartbeat") {
      apply_presence(user_id, [&](auto now) { return presence_.heartbeat(user_id, now); });
    } else if (action == "set_away") {
      apply_presence(user_id, [&](auto now) { return presence_.set_away(user_id, true, now); });
    } else if (action == "set_available") {
      apply_presence(user_id, [&](auto now) { return presence_.set_away(user_id, false, now); });
    } else if (action == "update_custom_status") {
      update_custom_status(user_id, data);
    } else if (action == "typing") {
      // The presence channel may name the channel being typed in.
      auto channel_id = text_field(data, "channel_id");
      // Either spelling is accepted; channelId is used only when channel_id is missing, empty or
      // not a string.
      if (!channel_id) channel_id = text_field(data, "channelId");
      // A presence subscription proves nothing about a channel, so membership is checked for each
      // typing notice.
      if (channel_id && backend_.is_channel_member(user_id, *channel_id)) send_typing(user_id, *channel_id);
    }
  }

  // Runs the change under the lock, because presence_ is guarded by it, and publishes afterwards.
  // A change that returns no status is not announced.
  template <typename Change>
  void apply_presence(const std::string& user_id, Change change) {
    std::optional<PresenceStatus> status;
    {
      std::lock_guard lock(mutex_);
      status = change(clock_());
    }
    if (status) publish_presence(user_id, *status);
  }

  void update_custom_status(const std::string& user_id, const nlohmann::json& data) {
    // Separates absent from wrong: a missing or null field becomes JSON null, a string is kept,
    // and another type gives nothing, which cancels the whole update. {"text": "Lunch"} is
    // accepted with a null emoji, while {"text": "Lunch", "emoji": 5} is ignored.
    auto field = [&](const char* key) -> std::optional<nlohmann::json> {
      auto it = data.find(key);
      if (it == data.end() || it->is_null()) return nlohmann::json(nullptr);
      if (!it->is_string()) return std::nullopt;
      return *it;
    };
    auto emoji = field("emoji");
    auto text = field("text");
    if (!emoji || !text) return;  // wrong types: ignored like any malformed action
    auto is_empty = [](const nlohmann::json& v) { return v.is_null() || v.get_ref<const std::string&>().empty(); };
    nlohmann::json status = nullptr;
    // With both fields null or empty the status stays null. If just one is filled, both are passed
    // on as they came.
    if (!is_empty(*emoji) || !is_empty(*text)) status = {{"text", *text}, {"emoji", *emoji}};
    nlohmann::json stored = backend_.set_custom_status(user_id, status);
    ordered_json event{{"type", "status_update"}, {"userId", user_id}};
    // Announces what the backend returned rather than what the client sent. If that is not an
    // object, both fields go out as null.
    event["emoji"] = stored.is_object() ? stored.value("emoji", nlohmann::json(nullptr)) : nlohmann::json(nullptr);
    event["text"] = stored.is_object() ? stored.value("text", nlohmann::json(nullptr)) : nlohmann::json(nullptr);
    send_to_presence_audience(user_id, to_text(event));
  }

  void send_typing(const std::string& user_id, const std::string& channel_id) {
    // Fetched before the lock is taken, as with the other backend calls. If the summary is not an
    // object or has no name, the event carries an empty userName.
    nlohmann::json summary = backend_.actor_summary(user_id);
    ordered_json event{{"type", "typing"}, {"channelId", channel_id}, {"userId", user_id}};
    event["userName"] = summary.is_object() ? summary.value("name", std::string()) : std::string();
    std::string text = to_text(event);
    std::lock_guard lock(mutex_);
    // Only the other members hear it; the typist's own windows know already.
    send_to_stream(channel_id, text, [&](const std::string& subscriber) { return subscriber != user_id; });
  }

  // ---- fan-out -----------------------------------------------------------------------

  // Caller holds the lock; the frames go out in lock order, so every subscriber sees one order.
  template <typename Filter>
  void send_to_stream(const std::string& channel_id, const std::string& message_text, Filter accepts) {
    // The data frame contains the identifier, so only subscribers with the same identifier text
    // can share one. Fifty connections using one text cost a single frame; a second text adds a
    // second.
    auto channel = streams_.find(channel_id);
    if (channel == streams_.end()) return;
    std::unordered_map<std::string, Frame> frames;  // one buffer per identifier text
    for (const auto& [connection_id, identifiers] : channel->second) {
      // at() is valid because a connection's index entries and its map entry are removed under the
      // same lock.
      const auto& entry = connections_.at(connection_id);
      if (!accepts(entry.user_id)) continue;
      for (const auto& identifier : identifiers) {
        auto& frame = frames[identifier];
        if (!frame) frame = make_frame(protocol::data_frame(identifier, message_text));
        entry.connection->send(frame);
      }
    }
  }

  void publish_channel_event(const std::string& channel_id, const nlohmann::json& message,
                             const std::optional<std::string>& visible_to) {
    std::string text = to_text(message);
    std::lock_guard lock(mutex_);
    // Without visible_to the event goes to all subscribers of the channel; with it, only to the
    // subscriptions of that user, on whichever connections they are.
    send_to_stream(channel_id, text, [&](const std::string& subscriber) { return !visible_to || subscriber == *visible_to; });
  }

  void publish_signed_stream(const std::string& stream, const nlohmann::json& message) {
    std::string text = to_text(message);
    std::lock_guard lock(mutex_);
    // Does not filter by user, since the signed name was the permission; anonymous subscribers get
    // the event as well.
    send_to_stream(pubsub_key(stream), text, [](const std::string&) { return true; });
  }

  // User events travel over presence subscriptions, so a user who has none open gets nothing, and
  // one with two windows subscribed gets the event in both.
  void publish_user_event(const std::string& user_id, const nlohmann::json& message) {
    std::string text = to_text(message);
    for (const auto& target : presence_targets())
      if (target.user_id == user_id) target.connection->send(make_frame(protocol::data_frame(target.identifier, text)));
  }

  // Copies the receivers so that the caller can ask the backend and send without the lock. The
  // caller must not hold it, as the mutex is not recursive.
  std::vector<Target> presence_targets() {
    std::vector<Target> targets;
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : connections_)
      for (const auto& [identifier, subscription] : entry.subscriptions)
        if (subscription.kind == Subscription::Kind::presence) targets.push_back({entry.connection, identifier, entry.user_id});
    return targets;
  }

  /// Sends to every presence subscription whose user sees `subject` (and to the subject's own).
  void send_to_presence_audience(const std::string& subject, const std::string& message_text) {
    std::map<std::string, bool> sees;  // one audience question per subscriber
    for (const auto& target : presence_targets()) {
      // The answer is kept for this one call: a user with three presence windows causes one
      // backend query, not three. It is the receiver's audience that must contain the subject, not
      // the reverse.
      auto [it, fresh] = sees.try_emplace(target.user_id, false);
      if (fresh) {
        if (target.user_id == subject) {
          it->second = true;
        } else {
          auto audience = backend_.presence_audience(target.user_id);
          it->second = std::find(audience.begin(), audience.end(), subject) != audience.end();
        }
      }
      if (it->second) target.connection->send(make_frame(protocol::data_frame(target.identifier, message_text)));
    }
  }

  // Must be called without the lock, which presence_targets() takes.
  void publish_presence(const std::string& user_id, PresenceStatus status) {
    ordered_json event{{"type", "presence_update"}, {"userId", user_id}, {"status", to_string(status)}};
    send_to_presence_audience(user_id, to_text(event));
  }

  ordered_json presence_snapshot(const std::string& user_id) {
    ordered_json users = ordered_json::array();
    for (const auto& other : backend_.presence_audience(user_id)) {
      PresenceStatus status;
      {
        // Locked for each user separately so that custom_status() runs outside it. The statuses
        // may therefore stem from slightly different moments.
        std::lock_guard lock(mutex_);
        status = presence_.status(other, clock_());
      }
      ordered_json entry{{"userId", other}, {"status", to_string(status)}};
      nlohmann::json custom = backend_.custom_status(other);
      // Users without a custom status have no emoji and text keys at all, unlike in status_update
      // events, where both are null.
      if (custom.is_object()) {
        entry["emoji"] = custom.value("emoji", nlohmann::json(nullptr));
        entry["text"] = custom.value("text", nlohmann::json(nullptr));
      }
      users.push_back(std::move(entry));
    }
    return ordered_json{{"type", "presence_snapshot"}, {"users", std::move(users)}};
  }

  // ---- ping and expiry ---------------------------------------------------------------

  void schedule_ping() {
    ping_timer_.expires_after(options_.ping_interval);
    // The weak pointer lets a pending wait outlive the hub without keeping it alive. A cancelled
    // wait arrives with an error and is not renewed, which ends the cycle.
    ping_timer_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->on_ping();
    });
  }

  void on_ping() {
    {
      std::lock_guard lock(mutex_);
      // Needed because cancelling cannot call back a wait that has already expired.
      if (shut_down_) return;
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
      auto frame = make_frame(protocol::ping_frame(seconds));
      for (const auto& [id, entry] : connections_) entry.connection->send(frame);
    }
    check_presence();
    // Rearmed only after the work is done, so one wait is pending at a time. This runs on the
    // timer's strand, as does the cancel from shutdown(); a cancel posted during this call
    // therefore runs after the rearming and still catches it.
    schedule_ping();
  }

  // Called on each ping and also through Hub::check_presence(). Without the latter, an expiry that
  // falls just after a ping is announced at the next one.
  void check_presence() {
    std::vector<std::pair<std::string, PresenceStatus>> changes;
    {
      std::lock_guard lock(mutex_);
      if (shut_down_) return;
      changes = presence_.expire(clock_());
    }
    for (const auto& [user_id, status] : changes) publish_presence(user_id, status);
  }

  // ---- control -----------------------------------------------------------------------

  template <typename Action>
  std::size_t for_each_connection(const std::optional<std::string>& user_id, Action action) {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [id, entry] : connections_) {
      // Both no user and an empty user id select all connections. The action runs under the lock,
      // so it must not call back into the hub. Entries stay in the map until on_closed() removes
      // them.
      if (user_id && !user_id->empty() && entry.user_id != *user_id) continue;
      action(*entry.connection);
      ++count;
    }
    return count;
  }

  std::size_t drop_connections(const std::optional<std::string>& user_id) {
    return for_each_connection(user_id, [](Connection& c) { c.drop(); });
  }

  std::size_t drop_signed_stream(const std::string& stream) {
    std::lock_guard lock(mutex_);
    auto channel = streams_.find(pubsub_key(stream));
    if (channel == streams_.end()) return 0;
    std::size_t count = 0;
    // Drops whole connections, along with their other subscriptions. The count is of connections,
    // so one that subscribed under two identifiers counts once.
    for (const auto& [connection_id, identifiers] : channel->second) {
      connections_.at(connection_id).connection->drop();
      ++count;
    }
    return count;
  }

  std::size_t stall_connections(std::chrono::milliseconds duration, const std::optional<std::string>& user_id) {
    // One deadline is computed up front, so all the chosen connections resume at the same time. It
    // uses the steady clock that stall_until() expects, not the hub's own clock_.
    auto until = std::chrono::steady_clock::now() + duration;
    return for_each_connection(user_id, [&](Connection& c) { c.stall_until(until); });
  }

  std::size_t restart() {
    auto frame = make_frame(protocol::disconnect_frame("server_restart", true));
    return for_each_connection(std::nullopt, [&](Connection& c) { c.send_and_close(frame, kCloseNormal); });
  }

  std::size_t disconnect_user(const std::string& user_id) {
    // Without this check an empty id would make for_each_connection() close everyone.
    if (user_id.empty()) return 0;
    auto frame = make_frame(protocol::disconnect_frame("unauthorized", false));
    return for_each_connection(user_id, [&](Connection& c) { c.send_and_close(frame, kCloseNormal); });
  }

  void revoke_channel(const std::string& user_id, const std::string& channel_id) {
    std::lock_guard lock(mutex_);
    auto channel = streams_.find(channel_id);
    if (channel == streams_.end()) {
      // The user may hold signed streams for the channel even when nobody subscribes to it
      // directly.
      revoke_signed_streams(user_id, channel_id);
      return;
    }
    // Collected first because unindex() erases from the very sets being walked here and may remove
    // the channel itself. The connection stays open and no frame tells the client.
    std::vector<std::pair<std::uint64_t, std::string>> revoked;
    for (const auto& [connection_id, identifiers] : channel->second)
      if (connections_.at(connection_id).user_id == user_id)
        for (const auto& identifier : identifiers) revoked.emplace_back(connection_id, identifier);
    for (const auto& [connection_id, identifier] : revoked) {
      connections_.at(connection_id).subscriptions.erase(identifier);
      unindex(connection_id, identifier, channel_id);
    }
    revoke_signed_streams(user_id, channel_id);
  }

  // Caller holds the lock. Signed streams handed to the user for the channel stop too.
  void revoke_signed_streams(const std::string& user_id, const std::string& channel_id) {
    // Scans all connections, because a name signed for this user may be in use on an anonymous
    // connection, whose own user id is empty.
    for (auto& [connection_id, entry] : connections_) {
      for (auto it = entry.subscriptions.begin(); it != entry.subscriptions.end();) {
        const Subscription& s = it->second;
        if (s.kind == Subscription::Kind::pubsub && s.signed_user == user_id && s.signed_channel == channel_id) {
          // Must precede the erase: the identifier and s both refer into the element about to be
          // removed.
          unindex(connection_id, it->first, s.channel_id);
          it = entry.subscriptions.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  std::vector<std::string> online_users() const {
    std::lock_guard lock(mutex_);
    return presence_.connected_users();
  }

  // Counts connections whose handshake was accepted, including those that are closing but have not
  // yet reported on_closed().
  std::size_t connection_count() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
  }

  void shutdown() {
    {
      std::lock_guard lock(mutex_);
      // Makes a second call harmless, such as an explicit shutdown() followed by the destructor of
      // Hub.
      if (shut_down_) return;
      shut_down_ = true;
      for (const auto& [id, entry] : connections_) entry.connection->close(kCloseGoingAway);
    }
    // The timer belongs to its strand; cancel it there.
    asio::post(ping_timer_.get_executor(), [self = shared_from_this()] { self->ping_timer_.cancel(); });
  }

 private:
  // Must outlive the core and not just Hub, since a running callback or the posted cancel can hold
  // the core a little longer.
  RealtimeBackend& backend_;
  Clock clock_;
  HubOptions options_;
  asio::steady_timer ping_timer_;
  std::atomic<std::uint64_t> next_id_{1};

  mutable std::mutex mutex_;  // guards everything below
  // Each indexed subscription here has its identifier in streams_ under the same connection id,
  // and the other way round; both are changed under one lock.
  std::map<std::uint64_t, ConnectionEntry> connections_;
  // channel id → subscribed connection → identifier texts, for fan-out without a full scan
  std::unordered_map<std::string, std::map<std::uint64_t, std::set<std::string>>> streams_;
  PresenceTracker presence_;
  bool shut_down_ = false;
};

struct Hub::Impl {
  std::shared_ptr<HubCore> core;
};

Hub::Hub(asio::io_context& io, RealtimeBackend& backend, Clock clock) : Hub(io, backend, std::move(clock), HubOptions{}) {}

Hub::Hub(asio::io_context& io, RealtimeBackend& backend, Clock clock, HubOptions options)
    : impl_(std::make_unique<Impl>(Impl{std::make_shared<HubCore>(io, backend, std::move(clock), options)})) {
  // Runs once the shared_ptr exists, as start() needs it for the timer's weak pointer.
  impl_->core->start();
}

// Asks the connections to close but does not wait for them; closing callbacks that come later find
// the weak listener expired or the core shut down.
Hub::~Hub() { impl_->core->shutdown(); }

void Hub::accept(boost::beast::tcp_stream stream, http::request<http::string_body> request) {
  impl_->core->accept(std::move(stream), std::move(request));
}

void Hub::publish_channel_event(const std::string& channel_id, const nlohmann::json& message,
                                const std::optional<std::string>& visible_to) {
  impl_->core->publish_channel_event(channel_id, message, visible_to);
}

void Hub::publish_user_event(const std::string& user_id, const nlohmann::json& message) {
  impl_->core->publish_user_event(user_id, message);
}

void Hub::publish_signed_stream(const std::string& stream, const nlohmann::json& message) {
  impl_->core->publish_signed_stream(stream, message);
}

std::size_t Hub::drop_signed_stream(const std::string& stream) { return impl_->core->drop_signed_stream(stream); }

void Hub::revoke_channel(const std::string& user_id, const std::string& channel_id) {
  impl_->core->revoke_channel(user_id, channel_id);
}

std::size_t Hub::drop_connections(const std::optional<std::string>& user_id) {
  return impl_->core->drop_connections(user_id);
}

std::size_t Hub::stall_connections(std::chrono::milliseconds duration, const std::optional<std::string>& user_id) {
  return impl_->core->stall_connections(duration, user_id);
}

std::size_t Hub::restart() { return impl_->core->restart(); }

std::size_t Hub::disconnect_user(const std::string& user_id) { return impl_->core->disconnect_user(user_id); }

std::vector<std::string> Hub::online_users() const { return impl_->core->online_users(); }

std::size_t Hub::connection_count() const { return impl_->core->connection_count(); }

void Hub::check_presence() { impl_->core->check_presence(); }

void Hub::shutdown() { impl_->core->shutdown(); }

}  // namespace velnix::dev::realtime
