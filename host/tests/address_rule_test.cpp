/*
 * Tests which addresses may be opened and how the shell.open command applies that rule. The
 * parameterized suite calls shell_may_open directly, while the ShellOpen fixture sends commands
 * through a real Dispatcher to a fake opener. The fake records each address it receives and
 * returns a preset result, so the tests can check both the answer to the page and whether the
 * opener was reached.
 */
#include <gtest/gtest.h>

#include "core/address_rule.h"
#include "core/base_commands.h"
#include "core/dispatcher.h"
#include "answer_capture.h"

namespace velnix {
namespace {

struct AddressCase {
  const char* address;
  bool allowed;
};

// Each table entry becomes its own test, so one wrong verdict does not hide the others.
class ShellRule : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ShellRule, MatchesOnlyWebMailAndPhoneAddresses) {
  EXPECT_EQ(shell_may_open(GetParam().address), GetParam().allowed) << GetParam().address;
}

// Refused entries include near misses of allowed ones: a leading space, an upper-case scheme, and
// a third slash where the host should begin.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ShellRule,
    ::testing::Values(AddressCase{"https://example.com", true}, AddressCase{"http://127.0.0.1:8080/x", true},
                      AddressCase{"https://example.com/documents/files/1f2e-aa", true},
                      AddressCase{"mailto:someone@example.com", true}, AddressCase{"tel:0123456789", true},
                      AddressCase{"ftp://example.com/file", false}, AddressCase{"file:///etc/passwd", false},
                      AddressCase{"javascript:alert(1)", false}, AddressCase{"velnix://open", false},
                      AddressCase{"HTTPS://example.com", false},  // the rule is case-sensitive
                      AddressCase{"https://", false}, AddressCase{"https://a", false},  // needs a character after
                      AddressCase{"mailto:", false}, AddressCase{" https://example.com", false},
                      AddressCase{"https:///etc/passwd", false}, AddressCase{"", false}));

// failure is what the fake opener returns: nullopt reports success, and a text reports an error.
struct Opened {
  std::vector<std::string> addresses;
  std::optional<std::string> failure;
};

using testing::Answer;
using testing::capture;

// The table is declared before the dispatcher because members are built in declaration order and
// the dispatcher's constructor takes it.
class ShellOpen : public ::testing::Test {
 protected:
  ShellOpen() : dispatcher(table) {
    add_shell_commands(dispatcher, [this](const std::string& address) {
      opened.addresses.push_back(address);
      // Read at call time, so a test can set the failure after the fixture has been built.
      return opened.failure;
    });
  }
  // The responder writes into the local answer by reference, so this relies on the command
  // answering before dispatch returns.
  Answer open(const Json& args) {
    Answer answer;
    dispatcher.dispatch("shell.open", args, capture(answer));
    return answer;
  }
  PermissionTable table = PermissionTable::granted();
  Dispatcher dispatcher;
  Opened opened;
};

TEST_F(ShellOpen, HandsAllowedAddressesToTheOpener) {
  for (const char* address : {"https://example.com/a?b=c", "mailto:team@example.com", "tel:5551234"}) {
    const Answer answer = open({{"path", address}});
    EXPECT_TRUE(answer.done && answer.ok) << address << ": " << answer.error;
    // Success carries no value; the page only learns that the command resolved.
    EXPECT_TRUE(answer.value.is_null());
  }
  EXPECT_EQ(opened.addresses,
            (std::vector<std::string>{"https://example.com/a?b=c", "mailto:team@example.com", "tel:5551234"}));
}

TEST_F(ShellOpen, RefusesOtherSchemesWithoutOpening) {
  const Answer answer = open({{"path", "ftp://example.com/file"}});
  EXPECT_TRUE(answer.done);
  EXPECT_FALSE(answer.ok);
  // The refused address must appear in the error text.
  EXPECT_NE(answer.error.find("ftp://example.com/file"), std::string::npos);
  EXPECT_TRUE(opened.addresses.empty());
}

// The address alone would be allowed, so the refusal here comes from the extra "with" argument.
TEST_F(ShellOpen, RefusesAChosenApplication) {
  const Answer answer = open({{"path", "https://example.com"}, {"with", "/bin/sh"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(opened.addresses.empty());
}

// An allowed address still rejects when the opener fails, and the opener's text must arrive
// unchanged.
TEST_F(ShellOpen, ReportsTheOpenersFailure) {
  opened.failure = "no handler";
  const Answer answer = open({{"path", "https://example.com"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "no handler");
}

TEST_F(ShellOpen, MissingAddressIsAnArgumentError) {
  const Answer answer = open(Json::object());
  EXPECT_FALSE(answer.ok);
  // rfind with position 0 tests for a prefix, leaving the rest of the message free to vary.
  EXPECT_EQ(answer.error.rfind("invalid arguments for shell.open", 0), 0u) << answer.error;
}

}  // namespace
}  // namespace velnix
