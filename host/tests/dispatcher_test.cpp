/*
 * Tests the path of a page command: parsing the message, checking the permission table, running
 * the handler and delivering one answer. The Dispatching fixture registers real app commands
 * beside small fake handlers and captures each answer in a local record. Separate suites cover the
 * granted table, the message parser, the single-answer rule of Responder and the Base64 helpers
 * used for binary data.
 */
#include <gtest/gtest.h>

#include "core/base_commands.h"
#include "core/dispatcher.h"
#include "answer_capture.h"
#include "core/permissions.h"

namespace velnix {
namespace {

struct PermissionCase {
  const char* command;
  bool granted;
};

// Queries the table alone, without a dispatcher, so a command's verdict does not depend on whether
// a handler exists.
class GrantedTable : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(GrantedTable, GrantsExactlyTheListedOperations) {
  EXPECT_EQ(PermissionTable::granted().allows(GetParam().command), GetParam().granted) << GetParam().command;
}

// The malformed names show that matching is exact: a bare family, an empty half, a third part or
// another letter case is refused even when "vault.save" is granted.
INSTANTIATE_TEST_SUITE_P(
    Commands, GrantedTable,
    ::testing::Values(
        // Names the UI layer calls.
        PermissionCase{"app.version", true}, PermissionCase{"app.name", true}, PermissionCase{"app.identifier", true},
        PermissionCase{"path.app_data_dir", true}, PermissionCase{"shell.open", true},
        PermissionCase{"notification.is_permission_granted", true},
        PermissionCase{"notification.request_permission", true}, PermissionCase{"notification.permission_state", true},
        PermissionCase{"notification.notify", true}, PermissionCase{"window.start_dragging", true},
        PermissionCase{"window.set_badge_count", true}, PermissionCase{"window.is_focused", true},
        PermissionCase{"window.inner_size", true}, PermissionCase{"window.title", true},
        PermissionCase{"process.restart", true}, PermissionCase{"process.exit", true},
        PermissionCase{"deep_link.get_current", true}, PermissionCase{"updater.check", true},
        PermissionCase{"updater.download_and_install", true}, PermissionCase{"vault.initialize", true},
        PermissionCase{"vault.load_client", true}, PermissionCase{"vault.create_client", true},
        PermissionCase{"vault.get_record", true}, PermissionCase{"vault.save_record", true},
        PermissionCase{"vault.remove_record", true}, PermissionCase{"vault.save", true},
        PermissionCase{"vault.save_secret", true}, PermissionCase{"vault.execute", true},
        PermissionCase{"event.emit_to", true},
        // Window changes, other families and malformed names are refused.
        PermissionCase{"window.close", false}, PermissionCase{"window.set_title", false},
        PermissionCase{"window.set_size", false}, PermissionCase{"window.set_always_on_top", false},
        PermissionCase{"shell.execute", false}, PermissionCase{"shell.spawn", false},
        PermissionCase{"fs.read_file", false}, PermissionCase{"http.fetch", false},
        PermissionCase{"clipboard.write_text", false}, PermissionCase{"process.kill", false},
        PermissionCase{"vault.destroy", false}, PermissionCase{"app.set_theme", false},
        PermissionCase{"start_oauth_server", false},  // not a capability; always available instead
        PermissionCase{"vault", false}, PermissionCase{"vault.", false}, PermissionCase{".save", false},
        PermissionCase{"vault.save.extra", false}, PermissionCase{"VAULT.save", false}, PermissionCase{"", false}));

using testing::Answer;
using testing::capture;

// The dispatcher is built from the table, so the table must stay declared before it.
class Dispatching : public ::testing::Test {
 protected:
  Dispatching() : dispatcher(table) {
    add_app_commands(dispatcher);
    dispatcher.add("start_oauth_server", [](const Json&, const Responder& r) { r.resolve(51234); });
    dispatcher.add("poll_oauth_callback", [](const Json&, const Responder& r) { r.resolve(""); });
    // Registered but outside the granted table: must stay unreachable.
    dispatcher.add("window.close", [this](const Json&, const Responder& r) {
      closed = true;
      r.resolve(nullptr);
    });
    dispatcher.add("vault.get_record", [](const Json& args, const Responder& r) {
      // Throws when "key" is missing or not a string, which is how the argument-error test
      // provokes its failure.
      r.resolve(args.at("key").get<std::string>());
    });
    // Throws without touching the responder, so any answer the test sees was produced by the
    // dispatcher.
    dispatcher.add("vault.save", [](const Json&, const Responder&) { throw std::runtime_error("disk full"); });
  }
  // The answer is captured by reference in a local, so the handlers used here must respond before
  // dispatch returns.
  Answer run(const std::string& cmd, const Json& args = Json::object()) {
    Answer answer;
    dispatcher.dispatch(cmd, args, capture(answer));
    return answer;
  }
  PermissionTable table = PermissionTable::granted();
  Dispatcher dispatcher;
  bool closed = false;
};

// The literals must change together with the identity values that the app commands answer.
TEST_F(Dispatching, GrantedCommandsAnswer) {
  EXPECT_EQ(run("app.version").value, "0.6.23");
  EXPECT_EQ(run("app.name").value, "velnix");
  EXPECT_EQ(run("app.identifier").value, "net.fennimoxa.velnix");
  EXPECT_EQ(run("vault.get_record", {{"key", "k"}}).value, "k");
}

// The granted table refuses start_oauth_server, yet dispatch reaches it: these commands bypass the
// table.
TEST_F(Dispatching, LoopbackCommandsAreAlwaysAvailable) {
  EXPECT_EQ(run("start_oauth_server").value, 51234);
  EXPECT_EQ(run("poll_oauth_callback").value, "");
}

// Only window.close has a handler, but all three must give the same error text, so the page cannot
// tell a blocked command from an unknown one.
TEST_F(Dispatching, RefusedOperationsRejectEvenWithAHandler) {
  for (const char* cmd : {"window.close", "fs.read_file", "nonsense"}) {
    const Answer answer = run(cmd);
    EXPECT_TRUE(answer.done);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, std::string("operation not permitted: ") + cmd);
  }
  // The rejection alone is not enough; the handler must not have run at all.
  EXPECT_FALSE(closed);
}

// This fixture registers no handler for updater.install, so the dispatcher itself must reject and
// name the command, or the page would wait forever.
TEST_F(Dispatching, GrantedButUnimplementedRejectsClearly) {
  const Answer answer = run("updater.install");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error.find("updater.install"), std::string::npos);
}

// Two kinds of exception are told apart: a number where a string is needed becomes an argument
// error with the command's name, while another exception passes its own text through.
TEST_F(Dispatching, HandlerFailuresBecomeRejections) {
  const Answer bad_args = run("vault.get_record", {{"key", 7}});
  EXPECT_FALSE(bad_args.ok);
  EXPECT_EQ(bad_args.error.rfind("invalid arguments for vault.get_record", 0), 0u) << bad_args.error;
  const Answer thrown = run("vault.save");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.error, "disk full");
}

TEST(ResponderTest, OnlyTheFirstAnswerCounts) {
  int calls = 0;
  Json last;
  Responder responder([&](bool ok, const Json& value, const std::string&) {
    ++calls;
    last = ok ? value : Json("error");
  });
  // Copies share one answered state. After the copy resolves with 1, the original's reject and
  // resolve are ignored, so calls stays 1 and last keeps the value 1.
  const Responder copy = responder;
  copy.resolve(1);
  responder.reject("late");
  responder.resolve(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, 1);
  EXPECT_TRUE(responder.answered());
}

// A null cmd marks input that must fail to parse.
struct MessageCase {
  const char* json;
  const char* cmd;  // nullptr when malformed
};

class PageMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PageMessages, ParsesCommandAndArguments) {
  const auto parsed = parse_page_message(Json::parse(GetParam().json));
  // Malformed input yields the string alternative, and there is no command left to examine.
  if (!GetParam().cmd) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << GetParam().json;
    return;
  }
  ASSERT_TRUE(std::holds_alternative<PageCommand>(parsed)) << GetParam().json;
  const auto& command = std::get<PageCommand>(parsed);
  EXPECT_EQ(command.cmd, GetParam().cmd);
  // Handlers may rely on an object here: missing or null args must arrive as one.
  EXPECT_TRUE(command.args.is_object());
}

// Absent and null args are accepted, but an array is not; the command must be a string inside an
// object, so a bare string or null is malformed.
INSTANTIATE_TEST_SUITE_P(Messages, PageMessages,
                         ::testing::Values(MessageCase{R"({"cmd":"app.version","args":{}})", "app.version"},
                                           MessageCase{R"({"cmd":"app.version"})", "app.version"},
                                           MessageCase{R"({"cmd":"app.version","args":null})", "app.version"},
                                           MessageCase{R"({"cmd":"x","args":[1]})", nullptr},
                                           MessageCase{R"({"cmd":7})", nullptr}, MessageCase{R"({"args":{}})", nullptr},
                                           MessageCase{R"("app.version")", nullptr}, MessageCase{"null", nullptr}));

TEST(Base64Test, RoundTripsBytesAndRejectsGarbage) {
  // The explicit length of 9 is needed because the first byte is zero and would otherwise end the
  // string at once.
  const std::string bytes("\x00\xff\x10secret", 9);
  EXPECT_EQ(from_base64(to_base64(bytes)), bytes);
  // The bytes 61 62 63 in hex split into the 6-bit values 24, 22, 9 and 35, which are Y, W, J and
  // j.
  EXPECT_EQ(to_base64("abc"), "YWJj");
  // Empty input is a valid encoding of no bytes, distinct from the empty optional that reports an
  // error.
  EXPECT_EQ(from_base64(""), std::string());
  EXPECT_FALSE(from_base64("not base64!"));
  // A valid beginning does not help: trailing characters reject the whole input instead of
  // returning "abc".
  EXPECT_FALSE(from_base64("YWJj garbage"));
}

}  // namespace
}  // namespace velnix
