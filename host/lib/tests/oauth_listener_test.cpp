/*
 * Runs the OAuth callback listener on real loopback sockets and plays the part of the browser. A
 * test starts a listener, sends raw request bytes through Client, compares the answer with the
 * fixed callback page, and polls for the captured URL. Capture happens on the listener's thread
 * and lands in one slot shared by all listeners, which a successful poll empties. Tests therefore
 * either wait with poll_until_captured() or poll once where the answer already proves that the
 * capture is done.
 */
#include "velnix/oauth_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "socket_client.h"

using namespace std::chrono_literals;
using velnix::oauth::callback_page;
using velnix::oauth::callback_response;
using velnix::oauth::ListenerOptions;
using velnix::oauth::poll_oauth_callback;
using velnix::oauth::start_oauth_server;
using velnix::testing::Client;

namespace {

// The helpers cover the common round trip: start() gives the port, redirect() builds the request,
// exchange() sends it and poll_until_captured() collects the result.
class OAuthListener : public ::testing::Test {
 protected:
  // Several tests end with a listener still waiting for its callback, so each test stops them all
  // before the next one begins.
  void TearDown() override { velnix::oauth::stop_oauth_listeners(); }

  std::uint16_t start(ListenerOptions options = {}) {
    auto port = start_oauth_server(options);
    // Failure is recorded without aborting, since the function must return a port; 0 then stands
    // for no listener.
    EXPECT_TRUE(port.ok()) << port.error();
    return port.ok() ? port.value() : 0;
  }

  // Sends a whole request and returns the full answer.
  static std::string exchange(std::uint16_t port, const std::string& request) {
    Client c(port);
    EXPECT_TRUE(c.connected());
    c.send(request);
    return c.read_all();
  }

  // Polls until a URL shows up (the listener thread stores it asynchronously).
  static std::string poll_until_captured(std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // A poll that finds a URL also removes it, so the value must be returned from here and
      // cannot be polled again.
      std::string url = poll_oauth_callback();
      if (!url.empty()) return url;
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }

  // The trailing blank line completes the head, so the listener can answer without waiting for its
  // timeout or for the client to close.
  static std::string redirect(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n";
  }
};

TEST_F(OAuthListener, PollBeforeAnyStartIsEmpty) { EXPECT_EQ(poll_oauth_callback(), ""); }

TEST_F(OAuthListener, CapturesTheRedirectTargetExactlyAndPollEmptiesTheSlot) {
  std::uint16_t port = start();
  const std::string target = "/callback?code=a1B2-c3_d4.e5~%2F&state=xyz%3D%3D";
  EXPECT_EQ(exchange(port, redirect(target)), callback_response());
  // The request line carries only the path and query, so the listener has to add scheme, address
  // and port. The percent escapes must come through undecoded.
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + target);
  EXPECT_EQ(poll_oauth_callback(), "");
}

TEST_F(OAuthListener, ListenerClosesAfterTheCallback) {
  std::uint16_t port = start();
  exchange(port, redirect("/callback?code=1&state=2"));
  ASSERT_FALSE(poll_until_captured().empty());
  // The thread closes the listening socket right after capturing.
  bool refused = false;
  // The close happens on another thread, so connecting is retried up to 200 times with 5 ms
  // pauses, about one second, before the test gives up.
  for (int i = 0; i < 200 && !refused; ++i) {
    refused = !Client(port).connected();
    if (!refused) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(refused);
}

TEST_F(OAuthListener, AnswerHeadersAreByteExact) {
  std::uint16_t port = start();
  std::string answer = exchange(port, redirect("/callback?code=1&state=2"));
  // size() counts bytes, which is what Content-Length needs; the accented letters in the page take
  // more than one byte each in UTF-8.
  const std::string page = callback_page();
  const std::string head = "HTTP/1.1 200 OK\r\n"
                           "Content-Type: text/html; charset=utf-8\r\n"
                           "Content-Length: " + std::to_string(page.size()) + "\r\n"
                           "Connection: close\r\n"
                           "\r\n";
  EXPECT_EQ(answer, head + page);
}

TEST_F(OAuthListener, CallbackPageContent) {
  const std::string& page = callback_page();
  for (const char* text : {"<html lang=\"fr\"", "charset=\"utf-8\"", "<title>velnix</title>",
                           "width=device-width, initial-scale=1",
                           "linear-gradient(135deg,#667eea", "#764ba2", "border-radius:16px",
                           "0 20px 60px rgba(0,0,0,.15)", "max-width:420px", "padding:2.5rem 2rem",
                           "width=\"64\" height=\"64\"", "#22c55e", "Connexion réussie",
                           "Vous êtes connecté. Retournez à l'application velnix.",
                           "Vous pouvez fermer cette fenêtre en toute sécurité."}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
  // The page must work without scripts and offer no links.
  for (const char* absent : {"<script", "<a ", "href="}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
}

TEST_F(OAuthListener, SingleWordRequestLineGetsThePageButNoUrl) {
  std::uint16_t port = start();
  EXPECT_EQ(exchange(port, "HELLO\r\n\r\n"), callback_response());
  // Nothing signals that a URL was not captured, so the test allows time for a wrong capture to
  // show up before it polls.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(poll_oauth_callback(), "");
}

TEST_F(OAuthListener, TwoStartsGiveTwoPortsAndDropTheEarlierCapture) {
  std::uint16_t first = start();
  exchange(first, redirect("/callback?code=old&state=old"));
  // Let the first listener store its URL, then start again without polling.
  for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(1ms);
  std::uint16_t second = start();
  EXPECT_NE(first, second);
  EXPECT_EQ(poll_oauth_callback(), "");
}

// Starting a second listener does not close the first one. The port in each URL shows which
// listener delivered it.
TEST_F(OAuthListener, AnOlderListenerStillDeliversIntoTheSharedSlot) {
  std::uint16_t first = start();
  std::uint16_t second = start();
  exchange(first, redirect("/callback?state=stale"));
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(first) + "/callback?state=stale");
  exchange(second, redirect("/callback?state=fresh"));
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(second) + "/callback?state=fresh");
}

TEST_F(OAuthListener, IdleConnectionDoesNotHoldUpTheRedirect) {
  ListenerOptions options;
  options.request_timeout = 30s;
  std::uint16_t port = start(options);
  Client idle(port);
  ASSERT_TRUE(idle.connected());
  // Gives the listener time to take up the idle connection first, so that the redirect really
  // arrives behind it.
  std::this_thread::sleep_for(50ms);

  Client browser(port);
  browser.send(redirect("/callback?code=c&state=s"));
  // Far below the idle connection's 30 s allowance.
  EXPECT_EQ(browser.read_all(5s), callback_response());
  // One poll without waiting is enough: the URL must be in the slot by the time the browser has
  // received the whole answer.
  EXPECT_EQ(poll_oauth_callback(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=c&state=s");
}

// A connection that sends nothing gets the page once its 200 ms are over, and this must not count
// as the callback or end the listener.
TEST_F(OAuthListener, SilentConnectionIsAnsweredWhenItsTimeRunsOut) {
  ListenerOptions options;
  options.request_timeout = 200ms;
  std::uint16_t port = start(options);
  Client idle(port);
  ASSERT_TRUE(idle.connected());
  EXPECT_EQ(idle.read_all(5s), callback_response());
  EXPECT_TRUE(idle.closed_by_server());
  EXPECT_EQ(poll_oauth_callback(), "");
  // The listener is still there for the real redirect.
  EXPECT_EQ(exchange(port, redirect("/callback?code=late")), callback_response());
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=late");
}

// Capture depends on the request line alone, while the answer waits for the blank line that ends
// the head. The 30 s timeout keeps an expiry from producing the answer instead.
TEST_F(OAuthListener, UrlIsStoredBeforeTheHeadersEnd) {
  ListenerOptions options;
  options.request_timeout = 30s;
  std::uint16_t port = start(options);
  Client browser(port);
  browser.send("GET /callback?code=early HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=early");
  // The head is still open: no answer yet.
  EXPECT_EQ(browser.read_all(100ms), "");
  browser.send("\r\n");
  EXPECT_EQ(browser.read_all(5s), callback_response());
}

// A raw request and whether the client closes its sending side afterwards. Without that close, the
// listener has to answer with no end of input to go by.
struct BadRequest {
  const char* name;
  std::string bytes;
  bool close_after = true;
};

// All cases share one listener. If one before the last were taken for a callback, the listener
// would close and a later case would fail to connect, so the order matters.
TEST_F(OAuthListener, GarbageIsAnsweredAndLeavesTheListenerOpen) {
  ListenerOptions options;
  options.request_timeout = 500ms;
  std::uint16_t port = start(options);
  // The binary case passes its length of 8 explicitly, because it starts with a NUL byte that
  // would otherwise end the string at once.
  const BadRequest cases[] = {
      {"nothing then close", ""},
      {"blank line", "\r\n"},
      {"one word", "GARBAGE\r\n\r\n"},
      {"binary", std::string("\x00\x01\xff\xfe\r\n\r\n", 8)},
      {"invalid utf-8 target", "GET /callback?x=\xc3\x28 HTTP/1.1\r\n\r\n"},
      {"overlong line", "GET /callback?code=" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n"},
      {"endless headers", "GET /x HTTP/1.1\r\n" + std::string(70000, 'h'), false},
      {"other path", redirect("/favicon.ico")},
      {"callback prefix", redirect("/callbackx?code=1")},
      {"callback sub path", redirect("/callback/extra?code=1")},
      {"post with a body", "POST /x HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b'), false},
      // Last: a callback cut short by EOF still counts, and closes the listener.
      {"head without end", "GET /callback?code=cut", true},
  };
  for (const auto& bad : cases) {
    Client c(port);
    ASSERT_TRUE(c.connected()) << bad.name;
    c.send(bad.bytes);
    // Only the write side is closed, so the answer can still be read.
    if (bad.close_after) c.close_write();
    EXPECT_EQ(c.read_all(5s), callback_response()) << bad.name;
  }
  // "head without end" is a callback cut short by EOF: its line still counts.
  EXPECT_EQ(poll_oauth_callback(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=cut");
}

TEST(OAuthListenerExit, ProcessExitsNormallyWithAListenerStillWaiting) {
  // The threadsafe style runs the test binary afresh for the child process, so the child does not
  // inherit a fork of a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs static destructors while the listener thread is still waiting, and that must
  // neither hang nor crash. Exit code 2 marks a listener that failed to start.
  EXPECT_EXIT(
      {
        auto port = start_oauth_server();
        std::exit(port.ok() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// Browsers often ask for a favicon on their own. Such a request gets the page but must leave the
// slot empty and the listener open.
TEST_F(OAuthListener, FaviconThenCallback) {
  std::uint16_t port = start();
  EXPECT_EQ(exchange(port, redirect("/favicon.ico")), callback_response());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(poll_oauth_callback(), "");
  EXPECT_EQ(exchange(port, redirect("/callback?code=z&state=y")), callback_response());
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=z&state=y");
}

// Sends the 72 bytes of the request one at a time, so the parser's state has to survive between
// reads at each position, including between "\r" and "\n".
TEST_F(OAuthListener, RequestTrickledByteByByte) {
  std::uint16_t port = start();
  Client c(port);
  for (char ch : redirect("/callback?code=slow")) {
    c.send(std::string_view(&ch, 1));
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(c.read_all(), callback_response());
  EXPECT_EQ(poll_oauth_callback(), "http://127.0.0.1:" + std::to_string(port) + "/callback?code=slow");
}

TEST_F(OAuthListener, ManyConcurrentIdleConnectionsAndOneRedirect) {
  ListenerOptions options;
  options.request_timeout = 30s;
  std::uint16_t port = start(options);
  // Holding the clients in the vector keeps their connections open until the test ends. With a 30
  // s timeout none of them makes room soon, so the redirect has to be served alongside them.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 50; ++i) idle.push_back(std::make_unique<Client>(port));
  EXPECT_EQ(exchange(port, redirect("/callback?n=1")), callback_response());
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + "/callback?n=1");
}

TEST_F(OAuthListener, ConnectionsBeyondTheCapWaitForAFreeSlot) {
  ListenerOptions options;
  options.request_timeout = 300ms;
  std::uint16_t port = start(options);
  // More silent connections than one listener serves at once; they are answered as the
  // earlier ones time out, and the redirect still gets through.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<Client>(port));
  // The last connection opened has to wait for earlier ones to time out, so its answer shows that
  // freed slots are reused.
  EXPECT_EQ(idle.back()->read_all(5s), callback_response());
  EXPECT_EQ(exchange(port, redirect("/callback?n=1")), callback_response());
  EXPECT_EQ(poll_until_captured(), "http://127.0.0.1:" + std::to_string(port) + "/callback?n=1");
}

}  // namespace
