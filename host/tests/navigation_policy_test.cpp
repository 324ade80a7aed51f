/*
 * Feeds decide() one navigation request at a time and checks which of three verdicts it gives:
 * load it in the window, hand it to an external program, or refuse it. The outcome depends on the
 * target address, the page now shown, and whether a user's click or a new window is involved. A
 * last test pins down how is_app_document compares addresses.
 */
#include <gtest/gtest.h>

#include "core/navigation_policy.h"

namespace velnix::navigation {
namespace {

constexpr std::string_view kApp = "app://main/index.html";

struct NavigationCase {
  const char* what;
  Request request;
  Verdict verdict;
};

// googletest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const NavigationCase& c, std::ostream* out) { *out << c.what; }

class WindowNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(WindowNavigation, NeverLeavesTheApplicationDocument) {
  EXPECT_EQ(decide(GetParam().request), GetParam().verdict) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowNavigation,
    ::testing::Values(
        NavigationCase{"first load", {kApp, "", false, false}, Verdict::kAllow},
        NavigationCase{"reload", {kApp, kApp, false, false}, Verdict::kAllow},
        NavigationCase{"in-app route", {"app://main/index.html#/channels/c1", kApp, false, true}, Verdict::kAllow},
        NavigationCase{"query on the document", {"app://main/index.html?x=1", kApp, false, false}, Verdict::kAllow},
        NavigationCase{"blank page of a fresh view", {"about:blank", "", false, false}, Verdict::kAllow},
        NavigationCase{"blank page over the application", {"about:blank", kApp, false, false}, Verdict::kRefuse},
        // A raw relative link in a message resolves against the application's origin.
        NavigationCase{"relative link clicked", {"app://main/x", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"another embedded file", {"app://main/assets/index.js", kApp, false, false}, Verdict::kRefuse},
        NavigationCase{"look-alike document", {"app://main/index.html.evil", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"document below the file", {"app://main/index.html/x", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"another host", {"app://other/index.html", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"user in the host", {"app://main@evil/index.html", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"web link clicked", {"https://example.com/a", kApp, false, true}, Verdict::kOpenExternally},
        NavigationCase{"plain http link clicked", {"http://127.0.0.1:3000/x", kApp, false, true},
                       Verdict::kOpenExternally},
        NavigationCase{"mail link clicked", {"mailto:lea@example.com", kApp, false, true}, Verdict::kOpenExternally},
        NavigationCase{"web link in a new window", {"https://example.com/a", kApp, true, true},
                       Verdict::kOpenExternally},
        NavigationCase{"script sets location", {"https://example.com/a", kApp, false, false}, Verdict::kRefuse},
        NavigationCase{"script opens a window", {"https://example.com/a", kApp, true, false}, Verdict::kRefuse},
        NavigationCase{"the application in a new window", {kApp, kApp, true, true}, Verdict::kRefuse},
        NavigationCase{"file link clicked", {"file:///etc/passwd", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"javascript link clicked", {"javascript:alert(1)", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"data link clicked", {"data:text/html,<b>x</b>", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"phone link clicked", {"tel:0123456789", kApp, false, true}, Verdict::kRefuse},
        NavigationCase{"empty address", {"", kApp, false, true}, Verdict::kRefuse}));

// Only scheme and host ignore case; the path must match exactly, which is why "INDEX.html" fails.
TEST(AppDocument, ComparesSchemeAndHostWithoutCase) {
  EXPECT_TRUE(is_app_document("APP://Main/index.html#/x"));
  EXPECT_FALSE(is_app_document("app://main/INDEX.html"));
  // Neither the bare host nor its root stands in for index.html here.
  EXPECT_FALSE(is_app_document("app://main"));
  EXPECT_FALSE(is_app_document("app://main/"));
}

}  // namespace
}  // namespace velnix::navigation
