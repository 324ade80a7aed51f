// One client connection as the hub sees it: a queue of outgoing text frames and a few
// ways to end it. The WebSocket details stay in websocket_connection.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace velnix::dev::realtime {

class Connection;

/// Told about a connection's life; every call comes from the connection's own strand.
class ConnectionListener {
 public:
  virtual ~ConnectionListener() = default;
  /// The WebSocket handshake completed.
  virtual void on_open(const std::shared_ptr<Connection>& connection) = 0;
  virtual void on_text(const std::shared_ptr<Connection>& connection, std::string text) = 0;
  /// Called once, whatever ended the connection (after on_open or instead of it).
  virtual void on_closed(const std::shared_ptr<Connection>& connection) = 0;
};

using Frame = std::shared_ptr<const std::string>;

struct ConnectionLimits {
  std::size_t max_queued_bytes;
  std::size_t max_incoming_frame_bytes;
};

/// Thread-safe: every member may be called from any thread.
class Connection {
 public:
  virtual ~Connection() = default;

  std::uint64_t id() const { return id_; }
  /// The authenticated user; nothing for a refused token.
  const std::optional<std::string>& user_id() const { return user_id_; }

  /// Queues a frame. Discarded while stalled or closing; a connection whose queue would
  /// exceed its limit is dropped instead (a reader that stopped reading).
  virtual void send(Frame frame) = 0;
  /// Queues a last frame (even while stalled), then closes with a close frame.
  virtual void send_and_close(Frame frame, std::uint16_t close_code) = 0;
  /// Closes with a close frame once the queue is written.
  virtual void close(std::uint16_t close_code) = 0;
  /// Closes the TCP connection at once, without a close frame.
  virtual void drop() = 0;
  /// Sends nothing until the given time; what is sent meanwhile is discarded.
  virtual void stall_until(std::chrono::steady_clock::time_point until) = 0;

 protected:
  Connection(std::uint64_t id, std::optional<std::string> user_id) : id_(id), user_id_(std::move(user_id)) {}

 private:
  std::uint64_t id_;
  std::optional<std::string> user_id_;
};

/// Starts the WebSocket handshake on an upgrade request that has already been read and
/// returns the connection; the listener hears about it from then on.
std::shared_ptr<Connection> start_websocket_connection(
    std::uint64_t id, std::optional<std::string> user_id, boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request, std::string subprotocol,
    ConnectionLimits limits, std::weak_ptr<ConnectionListener> listener);

}  // namespace velnix::dev::realtime
