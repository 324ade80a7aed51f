// The sign-in contract: PKCE, single-use codes, loopback redirects, refresh rotation, expiry.
#include <gtest/gtest.h>

#include "core/text.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// The tests read the Location header and don't follow it, so nothing has to listen on this port.
const std::string kRedirect = "http://127.0.0.1:50123/callback";

// The defaults match what the tests pass to authorize, so a caller can change one field and leave
// the rest of the exchange valid.
json code_grant(const std::string& code, const std::string& verifier, const std::string& redirect = kRedirect,
                const std::string& client = "velnix-desktop") {
  return {{"grant_type", "authorization_code"}, {"code", code}, {"client_id", client},
          {"redirect_uri", redirect}, {"code_verifier", verifier}};
}

// GoogleTest builds a new fixture for each test, so every test gets its own server; clock advances
// and revoked tokens can't leak into the next one. Tests that need special options construct a
// TestServer themselves.
class OAuthTest : public ::testing::Test {
 protected:
  TestServer server;
};

TEST_F(OAuthTest, ConfigIsPublicAndNamesTheCable) {
  // Sent without a token, since a client needs this answer before it can sign in.
  auto res = server.get("/velnix/api/v1/oauth_config");
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.json()["clientId"], "velnix-desktop");
  EXPECT_EQ(res.json()["cableUrl"], "ws" + server.url("/cable").substr(4));
}

TEST(OAuthConfigTest, APublicAddressIsAnnouncedForTheCable) {
  InstanceOptions options;
  options.public_url = "http://127.0.0.1:61234";
  TestServer server(options);
  auto res = server.get("/velnix/api/v1/oauth_config");
  ASSERT_EQ(res.status, 200);
  // The announced address follows public_url, not the port the test server really listens on.
  EXPECT_EQ(res.json()["cableUrl"], "ws://127.0.0.1:61234/cable");
}

TEST(OAuthConfigTest, PublicAddressesAreCheckedAndNormalised) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // A lone trailing slash is dropped, so paths can be appended directly. A missing scheme, a
  // scheme other than http or https, a path, a query or an empty host gives nullopt.
  std::vector<Case> cases = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"https://chat.example.org", "https://chat.example.org"},
      {"127.0.0.1:8080", std::nullopt},
      {"ftp://127.0.0.1", std::nullopt},
      {"http://127.0.0.1:8080/base", std::nullopt},
      {"http://host:80?x=1", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(normalize_public_url(c.in), c.out) << c.in;
}

TEST_F(OAuthTest, CodeExchangeGivesTokensThatOpenTheApi) {
  Pkce pkce = make_pkce();
  std::string location = server.authorize("camille", kRedirect, pkce, "abc123");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(location.rfind(kRedirect + "?", 0), 0u) << location;
  // state must come back unchanged, because the client uses it to tie the redirect to its own
  // request.
  EXPECT_EQ(query_value(location, "state"), "abc123");
  auto res = server.post("/oauth/token", code_grant(query_value(location, "code"), pkce.verifier));
  ASSERT_EQ(res.status, 200) << res.body;
  json t = res.json();
  // Only the presence of these keys is checked here, as the token values differ from run to run.
  for (const char* key : {"access_token", "refresh_token", "created_at", "expires_in", "token_type", "scope"})
    EXPECT_TRUE(t.contains(key)) << key;
  EXPECT_EQ(t["scope"], "read write");
  auto me = server.get("/velnix/api/v1/me", t["access_token"]);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["displayName"], "Camille Martin");
}

TEST_F(OAuthTest, FormEncodedTokenRequestIsAccepted) {
  Pkce pkce = make_pkce();
  std::string code = query_value(server.authorize("julien", kRedirect, pkce), "code");
  // The redirect is percent-encoded by hand and must decode to exactly kRedirect, or the exchange
  // would be refused as a mismatch. The verifier needs no encoding, since PKCE limits it to
  // unreserved characters.
  std::string form = "grant_type=authorization_code&code=" + code + "&client_id=velnix-desktop&redirect_uri=" +
                     "http%3A%2F%2F127.0.0.1%3A50123%2Fcallback&code_verifier=" + pkce.verifier;
  auto res = server.raw("POST", "/oauth/token", form, {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(res.status, 200) << res.body;
}

TEST_F(OAuthTest, ExchangeRefusals) {
  struct Case {
    const char* name;
    // Receives the fresh code and its PKCE pair and returns the request to send, so a case can
    // keep the valid values and spoil only what it is about.
    std::function<json(const std::string& code, const Pkce&)> body;
    long status;
    const char* error;
  };
  // A verifier from another pair and one below the PKCE minimum of 43 characters both give
  // invalid_grant, while a missing one is invalid_request. The redirect must match down to the
  // port: 50124 is refused for a code issued to 50123. An unknown client is the one case answered
  // with 401.
  std::vector<Case> cases = {
      {"wrong verifier", [](auto& code, auto&) { return code_grant(code, make_pkce().verifier); }, 400, "invalid_grant"},
      {"short verifier", [](auto& code, auto&) { return code_grant(code, "abc"); }, 400, "invalid_grant"},
      {"other redirect", [](auto& code, auto& p) { return code_grant(code, p.verifier, "http://127.0.0.1:50124/callback"); },
       400, "invalid_grant"},
      {"other client", [](auto& code, auto& p) { return code_grant(code, p.verifier, kRedirect, "someone-else"); }, 401,
       "invalid_client"},
      {"unknown code", [](auto&, auto& p) { return code_grant("nope", p.verifier); }, 400, "invalid_grant"},
      {"missing verifier", [](auto& code, auto&) { return json{{"grant_type", "authorization_code"}, {"code", code},
                                                              {"client_id", "velnix-desktop"}, {"redirect_uri", kRedirect}}; },
       400, "invalid_request"},
      {"unknown grant", [](auto& code, auto&) { return json{{"grant_type", "password"}, {"code", code},
                                                           {"client_id", "velnix-desktop"}}; },
       400, "unsupported_grant_type"},
  };
  for (auto& c : cases) {
    Pkce pkce = make_pkce();
    // Each case gets its own code, so its result can't depend on what an earlier refusal did to a
    // shared one.
    std::string code = query_value(server.authorize("camille", kRedirect, pkce), "code");
    auto res = server.post("/oauth/token", c.body(code, pkce));
    EXPECT_EQ(res.status, c.status) << c.name << ": " << res.body;
    EXPECT_EQ(res.json()["error"], c.error) << c.name;
  }
}

TEST_F(OAuthTest, CodeIsSingleUseAndReuseRevokesTheFirstTokens) {
  Pkce pkce = make_pkce();
  std::string code = query_value(server.authorize("camille", kRedirect, pkce), "code");
  auto first = server.post("/oauth/token", code_grant(code, pkce.verifier));
  ASSERT_EQ(first.status, 200);
  // An exact replay: verifier, client and redirect are still right, so the earlier use is the only
  // ground for refusal.
  auto again = server.post("/oauth/token", code_grant(code, pkce.verifier));
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json()["error"], "invalid_grant");
  // The replay also revokes the access token that the first, legitimate exchange returned.
  EXPECT_EQ(server.get("/velnix/api/v1/me", first.json()["access_token"]).status, 401);
}

TEST_F(OAuthTest, CodeExpires) {
  Pkce pkce = make_pkce();
  std::string code = query_value(server.authorize("camille", kRedirect, pkce), "code");
  // Moves the server's clock instead of sleeping. The verifier is still correct, so age alone
  // makes the code invalid.
  server.admin_post("/admin/clock/advance?seconds=600");
  auto res = server.post("/oauth/token", code_grant(code, pkce.verifier));
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(res.json()["error"], "invalid_grant");
}

TEST_F(OAuthTest, RefreshRotatesAndRefusesTheOldToken) {
  Session s = server.sign_in("camille");
  auto refreshed = server.post("/oauth/token", {{"grant_type", "refresh_token"},
                                                {"refresh_token", s.refresh_token},
                                                {"client_id", "velnix-desktop"}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  json t = refreshed.json();
  EXPECT_NE(t["refresh_token"], s.refresh_token);
  EXPECT_NE(t["access_token"], s.access_token);
  // This call matters for the rest of the test, not just as a check: using the new access token is
  // what spends the old refresh token. Without it, the repeat below could still be accepted, as
  // the next test shows.
  EXPECT_EQ(server.get("/velnix/api/v1/me", t["access_token"]).status, 200);
  auto old = server.post("/oauth/token", {{"grant_type", "refresh_token"},
                                          {"refresh_token", s.refresh_token},
                                          {"client_id", "velnix-desktop"}});
  EXPECT_EQ(old.status, 400);
  // Compares the whole object, so the description text is part of the contract and an extra field
  // would fail the test.
  EXPECT_EQ(old.json(), json({{"error", "invalid_grant"}, {"error_description", "refresh token was already used or revoked"}}));
}

TEST_F(OAuthTest, ARefreshWhoseAnswerWasLostCanBeRepeatedUntilTheNewTokensAreUsed) {
  Session s = server.sign_in("camille");
  json refresh = {{"grant_type", "refresh_token"}, {"refresh_token", s.refresh_token}, {"client_id", "velnix-desktop"}};
  auto lost = server.post("/oauth/token", refresh);  // the client never hears this answer
  ASSERT_EQ(lost.status, 200) << lost.body;
  // Neither token of the lost pair has been used, so the same refresh token is still accepted.
  auto again = server.post("/oauth/token", refresh);
  ASSERT_EQ(again.status, 200) << again.body;
  json t = again.json();
  // The repeat issues another pair rather than returning the lost one again.
  EXPECT_NE(t["refresh_token"], lost.json()["refresh_token"]);
  // Once the new pair is used, the old refresh token is spent.
  EXPECT_EQ(server.get("/velnix/api/v1/me", t["access_token"]).status, 200);
  EXPECT_EQ(server.post("/oauth/token", refresh).status, 400);
  // Using the new refresh token (rather than the access token) spends the old one too.
  json next = {{"grant_type", "refresh_token"}, {"refresh_token", t["refresh_token"]}, {"client_id", "velnix-desktop"}};
  // Trades the second pair's refresh token for a third pair, leaving it in the same repeatable
  // state as the first one was.
  auto rotated = server.post("/oauth/token", next);
  ASSERT_EQ(rotated.status, 200);
  // Presenting the third pair's refresh token proves that the client received it, and no access
  // token is involved. That closes the repeat window for the token in next, so the last request is
  // refused.
  EXPECT_EQ(server.post("/oauth/token", {{"grant_type", "refresh_token"}, {"refresh_token", rotated.json()["refresh_token"]},
                                         {"client_id", "velnix-desktop"}}).status, 200);
  EXPECT_EQ(server.post("/oauth/token", next).status, 400);
}

TEST(OAuthExpiry, ExpiredAccessTokenGets401AndRefreshStillWorks) {
  InstanceOptions options;
  // A short lifetime lets a 61-second advance pass the expiry by one second.
  options.token_ttl_seconds = 60;
  TestServer server(options);
  Session s = server.sign_in("camille");
  EXPECT_EQ(server.get("/velnix/api/v1/channels", s.access_token).status, 200);
  server.admin_post("/admin/clock/advance?seconds=61");
  auto expired = server.get("/velnix/api/v1/channels", s.access_token);
  // The same request succeeded before the clock moved, so expiry is the only difference.
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.json()["error"], "unauthorized");
  auto refreshed = server.post("/oauth/token", {{"grant_type", "refresh_token"},
                                                {"refresh_token", s.refresh_token},
                                                {"client_id", "velnix-desktop"}});
  ASSERT_EQ(refreshed.status, 200);
  // The new lifetime counts in full from the advanced clock, which is why the next call succeeds
  // without moving the clock back.
  EXPECT_EQ(refreshed.json()["expires_in"], 60);
  EXPECT_EQ(server.get("/velnix/api/v1/channels", refreshed.json()["access_token"]).status, 200);
}

TEST_F(OAuthTest, AuthorizeRefusesOtherRedirectsWithAPageNotARedirect) {
  Pkce pkce = make_pkce();
  for (std::string redirect : std::vector<std::string>{"http://evil.example/callback", "http://127.0.0.1:8080/other",
                               "http://localhost:8080/callback", "https://127.0.0.1:8080/callback",
                               "http://127.0.0.1:8080/callback/../x", "http://127.0.0.1.evil.example:80/callback"}) {
    // Everything except the redirect is valid. Encoding it makes the server see the dot segments
    // as part of the parameter value, not of the request path.
    auto res = server.get("/oauth/authorize?client_id=velnix-desktop&redirect_uri=" + percent_encode(redirect) +
                          "&response_type=code&code_challenge=" + pkce.challenge + "&code_challenge_method=S256&state=x");
    EXPECT_EQ(res.status, 400) << redirect;
    // An error can't be reported through an address that was itself refused, so the answer must
    // carry no Location at all.
    EXPECT_TRUE(res.header("location").empty()) << redirect;
  }
}

TEST_F(OAuthTest, AuthorizeRequiresS256) {
  Pkce pkce = make_pkce();
  // In turn: the plain method, S256 without a challenge, and a challenge without a method. PKCE
  // itself reads a missing method as plain, so the last must be refused too.
  for (std::string extra : std::vector<std::string>{"&code_challenge_method=plain&code_challenge=" + pkce.challenge,
                            std::string("&code_challenge_method=S256"),
                            "&code_challenge=" + pkce.challenge}) {
    auto res = server.get("/oauth/authorize?client_id=velnix-desktop&redirect_uri=" + percent_encode(kRedirect) +
                          "&response_type=code&state=s1" + extra);
    // The redirect address is acceptable here, so the error travels back to the client through it
    // instead of ending on a page.
    ASSERT_EQ(res.status, 302) << extra;
    std::string location = res.header("location");
    EXPECT_EQ(query_value(location, "error"), "invalid_request") << extra;
    EXPECT_EQ(query_value(location, "state"), "s1");
    // query_value gives an empty string for an absent parameter, so this asserts that no code was
    // issued.
    EXPECT_EQ(query_value(location, "code"), "");
  }
}

TEST_F(OAuthTest, ConsentFormNeedsItsNonceOnce) {
  Pkce pkce = make_pkce();
  std::string query = "client_id=velnix-desktop&redirect_uri=" + percent_encode(kRedirect) +
                      "&response_type=code&scope=read+write&code_challenge=" + pkce.challenge +
                      "&code_challenge_method=S256&state=s";
  // The user, the decision and the authorization query are all valid, which leaves the made-up
  // nonce as the reason for refusal.
  std::string form = "nonce=forged&user_id=" + server.user_id("camille") + "&decision=approve&" + query;
  auto res = server.raw("POST", "/oauth/authorize", form, {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(res.status, 400);
  // No redirect means the posted approval produced no code for the client.
  EXPECT_TRUE(res.header("location").empty());
}

TEST(OAuthAutoApprove, RedirectsAtOnceAsTheNamedUser) {
  InstanceOptions options;
  // Names the user to sign in as; the authorize request itself carries no user.
  options.auto_approve = "sophie";
  TestServer server(options);
  Pkce pkce = make_pkce();
  // A single GET must return the code, with no consent form posted in between.
  auto res = server.get("/oauth/authorize?client_id=velnix-desktop&redirect_uri=" + percent_encode(kRedirect) +
                        "&response_type=code&scope=read+write&code_challenge=" + pkce.challenge +
                        "&code_challenge_method=S256&state=zz");
  ASSERT_EQ(res.status, 302);
  // PKCE still applies without the consent step: the verifier has to match the challenge sent
  // above.
  auto token = server.post("/oauth/token", code_grant(query_value(res.header("location"), "code"), pkce.verifier));
  ASSERT_EQ(token.status, 200);
  // The redirect doesn't say who was signed in, so the profile behind the token is what proves the
  // right user was chosen.
  EXPECT_EQ(server.get("/velnix/api/v1/me", token.json()["access_token"]).json()["displayName"], "Sophie Leroy");
}

}  // namespace
