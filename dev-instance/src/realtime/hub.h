// The real-time service of the dev instance: WebSocket connections at /cable speaking the
// Action Cable framing, the per-channel stream and the per-user presence channel.
//
// The rest of the server talks to it only through this header: the HTTP layer hands over
// upgrade requests, the resource modules publish events after storing them, and the hub
// asks the server the few facts it needs through RealtimeBackend.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

namespace velnix::dev::realtime {

/// A "$pubsub" stream name the server signed, once verified: the stream it opens, the
/// user and channel it was handed to, and recent events to send on subscribing (so that
/// nothing published between the client's snapshot and its subscription is missed).
struct SignedStream {
  std::string stream, user_id, channel_id;
  std::vector<nlohmann::json> backlog;
};

/// What the hub needs to know about users, tokens and channels. Implemented by the server.
class RealtimeBackend {
 public:
  virtual ~RealtimeBackend() = default;
  /// The user id for a valid, unexpired access token; nothing otherwise.
  virtual std::optional<std::string> authenticate(const std::string& access_token) = 0;
  /// Whether the user may subscribe to the channel's stream (members only).
  virtual bool is_channel_member(const std::string& user_id, const std::string& channel_id) = 0;
  /// The ids of the users whose presence the user sees (presence snapshot and updates).
  virtual std::vector<std::string> presence_audience(const std::string& user_id) = 0;
  /// A user's public summary for typing events: {"id","name","actorType",...}.
  virtual nlohmann::json actor_summary(const std::string& user_id) = 0;
  /// Stores the user's custom status ({"text","emoji"} or null) and answers the stored value.
  virtual nlohmann::json set_custom_status(const std::string& user_id, const nlohmann::json& status) = 0;
  /// The user's stored custom status, or null.
  virtual nlohmann::json custom_status(const std::string& user_id) = 0;
  /// Checks a signed "$pubsub" stream name; nothing when it is forged, altered or no
  /// longer allowed (its user left the channel). Servers without such streams refuse all.
  virtual std::optional<SignedStream> verify_signed_stream(const std::string& /*signed_name*/) { return std::nullopt; }
};

/// The clock the hub reads; tests may drive it.
using Clock = std::function<std::chrono::system_clock::time_point()>;

/// Tunables; the defaults are what a real server does. Tests shorten them.
struct HubOptions {
  /// Period of the server-wide ping.
  std::chrono::milliseconds ping_interval{3000};
  /// A user whose last heartbeat (or connection) is older than this counts as offline;
  /// 2.5 times the client's 120 s heartbeat.
  std::chrono::seconds presence_expiry{300};
  /// Bytes a connection may have waiting to be written before it is dropped as too slow.
  std::size_t max_queued_bytes = 4 * 1024 * 1024;
  /// Largest frame accepted from a client.
  std::size_t max_incoming_frame_bytes = 64 * 1024;
};

/// Every public member may be called from any thread. Backend calls come from the threads
/// that run the io_context. Destroy the hub before its io_context.
class Hub {
 public:
  Hub(boost::asio::io_context& io, RealtimeBackend& backend, Clock clock);
  Hub(boost::asio::io_context& io, RealtimeBackend& backend, Clock clock, HubOptions options);
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  /// Takes over a connection whose request (already read) asks to upgrade at /cable. A
  /// request without a token whose query says "streams=signed" opens an anonymous
  /// connection that may only subscribe to signed "$pubsub" streams.
  void accept(boost::beast::tcp_stream stream,
              boost::beast::http::request<boost::beast::http::string_body> request);

  /// Sends a stored channel event (the message carries its "seq") to every subscription of
  /// the channel's stream; with `visible_to`, only that user's subscriptions receive it.
  void publish_channel_event(const std::string& channel_id, const nlohmann::json& message,
                             const std::optional<std::string>& visible_to = std::nullopt);

  /// Sends a message to every presence-channel subscription of the user.
  void publish_user_event(const std::string& user_id, const nlohmann::json& message);

  /// Sends a message to every "$pubsub" subscription of a verified stream.
  void publish_signed_stream(const std::string& stream, const nlohmann::json& message);

  /// Unsubscribes the user's stream subscriptions of a channel they no longer belong to.
  void revoke_channel(const std::string& user_id, const std::string& channel_id);

  // ---- control interface for tests ---------------------------------------------------
  /// Closes connections abruptly (TCP close, no frame); all of them when user_id is empty.
  std::size_t drop_connections(const std::optional<std::string>& user_id = std::nullopt);
  /// Closes abruptly every connection subscribed to the "$pubsub" stream.
  std::size_t drop_signed_stream(const std::string& stream);
  /// Stops sending anything (pings included) to matching connections for `duration`;
  /// what would have been sent meanwhile is discarded.
  std::size_t stall_connections(std::chrono::milliseconds duration,
                                const std::optional<std::string>& user_id = std::nullopt);
  /// Sends the server-restart disconnect frame to every connection and closes them.
  std::size_t restart();
  /// Disconnects the user's connections as unauthorized (reconnect false).
  std::size_t disconnect_user(const std::string& user_id);
  /// Users with at least one live connection.
  std::vector<std::string> online_users() const;
  /// Number of open connections.
  std::size_t connection_count() const;
  /// Applies the heartbeat expiry now instead of at the next ping (for tests that drive
  /// the clock).
  void check_presence();

  /// Stops timers and closes every connection (server shutdown).
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnix::dev::realtime
