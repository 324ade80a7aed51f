/*
 * Reads untrusted client text into checked values and writes the JSON frames sent back. Malformed
 * input yields an empty optional or an empty string instead of an exception, so a caller tests the
 * result before using it. A frame goes through parse_command first; the identifier it returns is
 * itself JSON text, which parse_identifier decodes separately, while the frame builders take it in
 * its text form. The functions share no state.
 */
#include "realtime/protocol.h"

#include <cctype>

namespace velnix::dev::realtime::protocol {
namespace {

using ordered_json = nlohmann::ordered_json;

std::optional<nlohmann::json> parse_json(std::string_view text) {
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text: "%41" becomes "A", while a cut-off "%4" or a bad "%zz"
    // is copied through unchanged.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // '+' stays itself: tokens are sent unencoded and may contain it.
    out.push_back(c);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The dump adds the surrounding quotes and escapes inner ones, which matters because identifiers
// are JSON themselves. It throws on invalid UTF-8; text that came through parse_json has already
// passed that check.
std::string quoted(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::optional<Command> parse_command(std::string_view frame) {
  auto value = parse_json(frame);
  if (!value || !value->is_object()) return std::nullopt;
  auto command = value->find("command");
  auto identifier = value->find("identifier");
  if (command == value->end() || !command->is_string()) return std::nullopt;
  if (identifier == value->end() || !identifier->is_string()) return std::nullopt;

  Command out;
  out.identifier = identifier->get<std::string>();
  const auto& name = command->get_ref<const std::string&>();
  if (name == "subscribe") {
    out.kind = Command::Kind::subscribe;
  } else if (name == "unsubscribe") {
    out.kind = Command::Kind::unsubscribe;
  } else if (name == "message") {
    out.kind = Command::Kind::message;
    auto data = value->find("data");
    if (data == value->end() || !data->is_string()) return std::nullopt;
    // The data field is a string holding JSON, such as "{\"action\":\"x\"}", so it needs a second
    // parse. An array or a bare number inside it rejects the whole command.
    auto decoded = parse_json(data->get_ref<const std::string&>());
    if (!decoded || !decoded->is_object()) return std::nullopt;
    auto action = decoded->find("action");
    if (action == decoded->end() || !action->is_string() || action->get_ref<const std::string&>().empty())
      return std::nullopt;
    out.data = std::move(*decoded);
  } else {
    return std::nullopt;
  }
  return out;
}

std::optional<nlohmann::json> parse_identifier(std::string_view identifier) {
  auto value = parse_json(identifier);
  if (!value || !value->is_object()) return std::nullopt;
  auto channel = value->find("channel");
  if (channel == value->end() || !channel->is_string()) return std::nullopt;
  return value;
}

// Scans the whole list before choosing, so the client's order doesn't matter:
// "actioncable-unsupported, actioncable-v1-json" still answers the JSON protocol. Matching is
// case-sensitive, and empty items are passed over.
std::string choose_subprotocol(std::string_view offered) {
  bool json = false;
  bool unsupported = false;
  while (!offered.empty()) {
    auto comma = offered.find(',');
    auto token = trim(offered.substr(0, comma));
    json = json || token == kSubprotocol;
    unsupported = unsupported || token == kUnsupportedSubprotocol;
    if (comma == std::string_view::npos) break;
    offered.remove_prefix(comma + 1);
  }
  if (json) return std::string(kSubprotocol);
  if (unsupported) return std::string(kUnsupportedSubprotocol);
  return {};
}

std::string query_parameter(std::string_view target, std::string_view name) {
  auto question = target.find('?');
  if (question == std::string_view::npos) return {};
  auto query = target.substr(question + 1);
  if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    auto key = pair.substr(0, eq);
    // Only the first '=' splits the pair, so "token=ab==" gives "ab==", and "token=a%2Bb" gives
    // "a+b". The first matching key wins, and keys are compared without decoding. A key without
    // '=' gives the same empty result as an absent one.
    if (key == name) return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

std::string welcome_frame() { return R"({"type":"welcome"})"; }

std::string ping_frame(long long unix_seconds) {
  // ordered_json keeps insertion order; plain json would sort the keys and put "message" before
  // "type".
  return ordered_json{{"type", "ping"}, {"message", unix_seconds}}.dump();
}

std::string disconnect_frame(std::string_view reason, bool reconnect) {
  return ordered_json{{"type", "disconnect"}, {"reason", std::string(reason)}, {"reconnect", reconnect}}.dump();
}

std::string confirm_frame(std::string_view identifier) {
  return R"({"identifier":)" + quoted(identifier) + R"(,"type":"confirm_subscription"})";
}

std::string reject_frame(std::string_view identifier) {
  return R"({"identifier":)" + quoted(identifier) + R"(,"type":"reject_subscription"})";
}

// The message is pasted in verbatim, so one serialized event can be reused for many identifiers
// without dumping it again. Identifier "x" with message {"seq":7} gives
// {"identifier":"x","message":{"seq":7}}; text that isn't valid JSON would break the frame.
std::string data_frame(std::string_view identifier, std::string_view message_text) {
  std::string out = R"({"identifier":)" + quoted(identifier) + R"(,"message":)";
  out.append(message_text);
  out.push_back('}');
  return out;
}

}  // namespace velnix::dev::realtime::protocol
