// A blocking WebSocket client with time limits, for driving the hub from tests.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace velnix::dev::realtime::testing {

using namespace std::chrono_literals;

class WsClient {
 public:
  /// Connects to ws://127.0.0.1:port + target, offering `subprotocols` (a comma-separated
  /// list, none when empty). Throws when the handshake fails.
  WsClient(unsigned short port, const std::string& target, const std::string& subprotocols = "actioncable-v1-json");
  ~WsClient();

  /// The subprotocol the server answered (empty when none).
  const std::string& subprotocol() const;

  /// The next text frame, or nothing when none came in time or the connection ended.
  std::optional<std::string> next(std::chrono::milliseconds timeout = 3s);
  /// Same, skipping "ping" frames.
  std::optional<std::string> next_non_ping(std::chrono::milliseconds timeout = 3s);
  void send(const std::string& text);

  /// Waits for the end of the connection; true when it ended in time.
  bool wait_closed(std::chrono::milliseconds timeout = 3s);
  bool closed() const;
  /// The close code of a close frame received from the server; nothing when the
  /// connection ended without one (an abrupt TCP close).
  std::optional<int> close_code() const;
  /// Why the connection ended, for failure messages.
  std::string end_reason() const;

  // Action Cable helpers.
  void subscribe(const std::string& identifier);
  void unsubscribe(const std::string& identifier);
  void perform(const std::string& identifier, const std::string& data_json);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string stream_identifier(const std::string& channel_id);
inline const std::string kPresenceIdentifier = R"({"channel":"Velnix::PresenceChannel"})";

}  // namespace velnix::dev::realtime::testing
