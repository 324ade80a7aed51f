/*
 * Tests the request parsing by itself, with strings in place of sockets. The first tests give
 * whole lines to request_target() and whole targets to is_callback_target(). The rest drive
 * RequestHeadReader through feed() and finish(), with input that is split, cut short or too large,
 * and check when the line and the head count as complete.
 */
#include "velnix/oauth_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using velnix::oauth::is_callback_target;
using velnix::oauth::request_target;
using velnix::oauth::RequestHeadReader;

namespace {

struct TargetCase {
  std::string line;
  std::optional<std::string> target;
};

TEST(RequestTarget, SecondWordOfTheLine) {
  // Any run of whitespace separates words and the HTTP version is not required. nullopt means
  // there is no second word or the line is not valid UTF-8, even if only the target is affected.
  const TargetCase cases[] = {
      {"GET /callback?code=1&state=2 HTTP/1.1\r\n", "/callback?code=1&state=2"},
      {"GET /x", "/x"},
      {"  GET \t  /spaced   HTTP/1.1  \r\n", "/spaced"},
      {"GET\t/tab\tHTTP/1.0\n", "/tab"},
      {"GET /a b c d", "/a"},
      {"GET /caf\xc3\xa9 HTTP/1.1\r\n", "/caf\xc3\xa9"},
      {"GET", std::nullopt},
      {"GET \r\n", std::nullopt},
      {"", std::nullopt},
      {"\r\n", std::nullopt},
      {"   \t ", std::nullopt},
      {"GET /\xff HTTP/1.1", std::nullopt},           // invalid byte
      {"GET /\xc0\xaf HTTP/1.1", std::nullopt},       // overlong '/'
      {"GET /\xed\xa0\x80 HTTP/1.1", std::nullopt},   // surrogate
      {"GET /\xf4\x90\x80\x80 HTTP/1.1", std::nullopt},  // above U+10FFFF
      {"GET /\xe2\x82", std::nullopt},                // cut sequence
  };
  for (const auto& c : cases) EXPECT_EQ(request_target(c.line), c.target) << c.line;
}

TEST(RequestTarget, CallbackPathOnly) {
  // The path must match exactly, including case. The absolute form fails too, since the comparison
  // starts at the first character of the target.
  const std::pair<std::string, bool> cases[] = {
      {"/callback", true},
      {"/callback?code=1&state=2", true},
      {"/callback#frag", true},
      {"/callback?", true},
      {"/callbacks", false},
      {"/callback/", false},
      {"/Callback", false},
      {"/", false},
      {"/favicon.ico", false},
      {"http://127.0.0.1:1/callback", false},
      {"", false},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(is_callback_target(target), expected) << target;
}

TEST(RequestHeadReader, ReportsTheLineThenTheEndOfTheHead) {
  RequestHeadReader r;
  // The split falls inside "HTTP/1.1". The target is already whole here, but the line counts as
  // complete only at its newline.
  EXPECT_FALSE(r.feed("GET /callback?code=1 HT"));
  EXPECT_FALSE(r.line_complete());
  EXPECT_FALSE(r.feed("TP/1.1\r\nHost: x\r\n"));
  ASSERT_TRUE(r.line_complete());
  EXPECT_EQ(r.target(), "/callback?code=1");
  EXPECT_FALSE(r.head_complete());
  // A line holding only a space and a tab counts as blank and ends the head; feed() stops there
  // and does not look at the rest of the chunk.
  EXPECT_TRUE(r.feed("Accept: */*\r\n \t\r\nignored body"));
  EXPECT_TRUE(r.head_complete());
}

TEST(RequestHeadReader, BlankLineEndsTheHeadEvenWithoutCarriageReturn) {
  RequestHeadReader r;
  EXPECT_TRUE(r.feed("GET /a HTTP/1.0\n\n"));
  EXPECT_EQ(r.target(), "/a");
}

TEST(RequestHeadReader, EndOfInputKeepsAPartialLine) {
  RequestHeadReader r;
  r.feed("GET /callback?code=cut");
  // Stands for the end of input: it parses what has been buffered although no newline came.
  r.finish();
  EXPECT_TRUE(r.head_complete());
  EXPECT_EQ(r.target(), "/callback?code=cut");
}

TEST(RequestHeadReader, OverlongFirstLineHasNoTarget) {
  RequestHeadReader r;
  // The line is kMaxRequestLine + 16 bytes long: 5 for "GET /", the filler, and 11 for the version
  // and line ending.
  std::string line = "GET /" + std::string(velnix::oauth::kMaxRequestLine, 'a') + " HTTP/1.1\r\n";
  r.feed(line);
  ASSERT_TRUE(r.line_complete());
  EXPECT_EQ(r.target(), std::nullopt);
  EXPECT_TRUE(r.feed("\r\n"));
}

TEST(RequestHeadReader, LineJustUnderTheLimitIsKept) {
  RequestHeadReader r;
  // "GET " takes 4 bytes, the target kMaxRequestLine - 19 and the version with its line ending 11,
  // which totals kMaxRequestLine - 4.
  std::string target = "/" + std::string(velnix::oauth::kMaxRequestLine - 20, 'a');
  r.feed("GET " + target + " HTTP/1.1\r\n");
  EXPECT_EQ(r.target(), target);
}

TEST(RequestHeadReader, EndlessHeadStopsAtTheBound) {
  RequestHeadReader r;
  r.feed("GET /x HTTP/1.1\r\n");
  std::string chunk(4096, 'h');
  bool done = false;
  // The chunks contain no newline, so only the size limit can end the head. The loop stops after
  // 64 chunks, 262144 bytes, so a missing limit fails the test and does not hang it.
  for (int i = 0; i < 64 && !done; ++i) done = r.feed(chunk);
  EXPECT_TRUE(done);
  // Reaching the limit after the first line is complete leaves its target in place.
  EXPECT_EQ(r.target(), "/x");
}

}  // namespace
