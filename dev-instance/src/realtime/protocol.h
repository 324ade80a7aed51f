// The Action Cable framing: parsing client commands and building server frames.
// Pure functions, no networking, so every rule of the wire format is testable alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velnix::dev::realtime::protocol {

inline constexpr std::string_view kStreamChannel = "Velnix::ChannelStreamChannel";
inline constexpr std::string_view kPresenceChannel = "Velnix::PresenceChannel";
inline constexpr std::string_view kPubSubChannel = "$pubsub";

inline constexpr std::string_view kSubprotocol = "actioncable-v1-json";
inline constexpr std::string_view kUnsupportedSubprotocol = "actioncable-unsupported";

/// A client command as it arrived. `identifier` is kept as the exact text sent, because
/// every answer about the subscription must echo it byte for byte.
struct Command {
  enum class Kind { subscribe, unsubscribe, message };
  Kind kind;
  std::string identifier;
  /// For `message`: the decoded `data` object (its `action` is a non-empty text).
  nlohmann::json data;
};

/// The command in a text frame, or nothing when the frame is not a well-formed command
/// (bad JSON, unknown command, missing or non-text identifier, undecodable data).
std::optional<Command> parse_command(std::string_view frame);

/// The decoded identifier: an object with a text `channel`, or nothing.
std::optional<nlohmann::json> parse_identifier(std::string_view identifier);

/// The subprotocol answered for a Sec-WebSocket-Protocol offer: the JSON protocol when
/// offered, else the "unsupported" marker when offered, else none (empty).
std::string choose_subprotocol(std::string_view offered);

/// The value of a query parameter of a request target, percent-decoded; empty when absent.
std::string query_parameter(std::string_view target, std::string_view name);

// ---- server frames, key order as a real server writes them --------------------------
std::string welcome_frame();
std::string ping_frame(long long unix_seconds);
std::string disconnect_frame(std::string_view reason, bool reconnect);
std::string confirm_frame(std::string_view identifier);
std::string reject_frame(std::string_view identifier);
/// A data frame; `message_text` is already serialized JSON.
std::string data_frame(std::string_view identifier, std::string_view message_text);

}  // namespace velnix::dev::realtime::protocol
