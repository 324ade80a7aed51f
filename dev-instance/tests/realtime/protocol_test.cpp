/*
 * Pins down the text level of the cable protocol without a socket: parsing client commands and
 * identifiers, choosing a subprotocol, reading query parameters and building server frames.
 * Parsers must report bad input through an empty result, since an exception would fail the test.
 * Built frames are compared as text, so key order and spacing count too.
 */
#include "realtime/protocol.h"

#include <gtest/gtest.h>

namespace velnix::dev::realtime::protocol {
namespace {

TEST(ProtocolTest, ParsesTheThreeCommandsAndKeepsTheIdentifierText) {
  // The identifier is JSON text inside a JSON string. The space before its colon must survive,
  // which shows that the text is kept as sent and not parsed and written out again.
  auto subscribe = parse_command(R"({"command":"subscribe","identifier":"{\"channel\" : \"X\"}"})");
  ASSERT_TRUE(subscribe);
  EXPECT_EQ(subscribe->kind, Command::Kind::subscribe);
  EXPECT_EQ(subscribe->identifier, R"({"channel" : "X"})");

  auto unsubscribe = parse_command(R"({"identifier":"i","command":"unsubscribe"})");
  ASSERT_TRUE(unsubscribe);
  EXPECT_EQ(unsubscribe->kind, Command::Kind::unsubscribe);

  // data is also JSON inside a string, but unlike the identifier it comes back parsed, as an
  // object.
  auto message = parse_command(R"({"command":"message","identifier":"i","data":"{\"action\":\"typing\",\"x\":1}"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, Command::Kind::message);
  EXPECT_EQ(message->data, (nlohmann::json{{"action", "typing"}, {"x", 1}}));
}

TEST(ProtocolTest, RefusesMalformedCommands) {
  // The list goes from text that is no JSON object, through missing or mistyped fields and an
  // unknown command, to message data that is absent, not a string, not an object, or without a
  // non-empty text action. The last entry has bytes that are not valid UTF-8; it is an ordinary
  // literal because a raw string would not turn \xff into a byte.
  const char* cases[] = {
      "",
      "{",
      "null",
      R"("subscribe")",
      R"({"command":"subscribe"})",
      R"({"command":"subscribe","identifier":5})",
      R"({"command":7,"identifier":"i"})",
      R"({"command":"perform","identifier":"i"})",
      R"({"command":"message","identifier":"i"})",
      R"({"command":"message","identifier":"i","data":{"action":"typing"}})",
      R"({"command":"message","identifier":"i","data":"[]"})",
      R"({"command":"message","identifier":"i","data":"{\"action\":\"\"}"})",
      R"({"command":"message","identifier":"i","data":"{\"action\":3}"})",
      "{\"command\":\"subscribe\",\"identifier\":\"\xff\xfe\"}",
  };
  for (const char* text : cases) EXPECT_FALSE(parse_command(text)) << text;
}

TEST(ProtocolTest, IdentifierNeedsATextChannel) {
  EXPECT_TRUE(parse_identifier(R"({"channel":"Velnix::PresenceChannel"})"));
  // The last entry is valid JSON, but a bare string and not an object.
  for (const char* text : {"", "[]", R"({"channel":1})", R"({"channel_id":"a"})", "\"x\""})
    EXPECT_FALSE(parse_identifier(text)) << text;
}

TEST(ProtocolTest, ChoosesOneOfferedSubprotocol) {
  // Names are trimmed and compared whole, so actioncable-v1-jsonx does not match.
  // actioncable-unsupported is chosen only when the v1 protocol is not offered, and an empty
  // answer means that nothing fits.
  const std::pair<const char*, const char*> cases[] = {
      {"actioncable-v1-json", "actioncable-v1-json"},
      {"actioncable-v1-json, actioncable-unsupported", "actioncable-v1-json"},
      {"actioncable-unsupported,actioncable-v1-json", "actioncable-v1-json"},
      {"actioncable-unsupported", "actioncable-unsupported"},
      {"  actioncable-v1-json  ", "actioncable-v1-json"},
      {"graphql-ws", ""},
      {"actioncable-v1-jsonx", ""},
      {"", ""},
  };
  for (auto [offered, answered] : cases) EXPECT_EQ(choose_subprotocol(offered), answered) << offered;
}

TEST(ProtocolTest, ReadsAndDecodesQueryParameters) {
  // A broken escape such as %zz or a cut-off %4 stays as it is instead of failing the lookup.
  // mytoken must not match token, a fragment is not part of the value, and a parameter that is
  // absent or has no value gives an empty string.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/cable?token=abc", "token", "abc"},
      {"/cable?a=1&token=x%2By&b=2", "token", "x+y"},
      {"/cable?token=a+b", "token", "a+b"},
      {"/cable?token=bad%zz", "token", "bad%zz"},
      {"/cable?token=cut%4", "token", "cut%4"},
      {"/cable?mytoken=a", "token", ""},
      {"/cable?token", "token", ""},
      {"/cable", "token", ""},
      {"/cable?token=a#frag", "token", "a"},
  };
  for (auto [target, name, value] : cases) EXPECT_EQ(query_parameter(target, name), value) << target;
}

TEST(ProtocolTest, ServerFramesMatchTheWireByteForByte) {
  EXPECT_EQ(welcome_frame(), R"({"type":"welcome"})");
  EXPECT_EQ(ping_frame(1700000000), R"({"type":"ping","message":1700000000})");
  EXPECT_EQ(disconnect_frame("unauthorized", false), R"({"type":"disconnect","reason":"unauthorized","reconnect":false})");
  EXPECT_EQ(disconnect_frame("server_restart", true), R"({"type":"disconnect","reason":"server_restart","reconnect":true})");
  const std::string identifier = R"({"channel":"Velnix::PresenceChannel"})";
  // The identifier is embedded as a string, so its quotes are escaped.
  EXPECT_EQ(confirm_frame(identifier), R"({"identifier":"{\"channel\":\"Velnix::PresenceChannel\"}","type":"confirm_subscription"})");
  EXPECT_EQ(reject_frame(identifier), R"({"identifier":"{\"channel\":\"Velnix::PresenceChannel\"}","type":"reject_subscription"})");
  // The message, in contrast, is inserted as JSON and appears as a nested object without escapes.
  EXPECT_EQ(data_frame(identifier, R"({"type":"x"})"),
            R"({"identifier":"{\"channel\":\"Velnix::PresenceChannel\"}","message":{"type":"x"}})");
}

}  // namespace
}  // namespace velnix::dev::realtime::protocol
