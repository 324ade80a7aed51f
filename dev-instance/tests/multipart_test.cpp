// The multipart/form-data reader: what browsers send, and every malformed shape refused.
#include <gtest/gtest.h>

#include <random>

#include "http/multipart.h"

using namespace velnix::dev::http;

namespace {

// The bare boundary, as the Content-Type header carries it; on the wire each delimiter adds two
// leading dashes, hence "--XyZ" in the bodies below.
const std::string B = "XyZ";

TEST(MultipartTest, ReadsPartsAsBrowsersSendThem) {
  // Three parts, each with its own trap: escaped quotes in a filename and data that nearly matches
  // the delimiter; a lower-case header name with an unquoted value; both filename forms at once.
  // The text after the closing delimiter must be ignored.
  std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n"
      "\x89PNG\r\n--Xy\r\nnot a boundary\r\n"
      "--XyZ\r\n"
      "content-disposition: form-data; name=note\r\n\r\n"
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"doc\"; filename=\"x\"; filename*=UTF-8''caf%C3%A9.txt\r\n\r\n"
      "\r\n--XyZ--\r\nepilogue";
  auto parts = parse_multipart(body, B);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].filename, "a \"b\".png");
  EXPECT_EQ(parts[0].content_type, "image/png");
  // "--Xy" is only a prefix of "--XyZ", so it stays in the data. The line break just before the
  // real delimiter belongs to the delimiter and is dropped.
  EXPECT_EQ(parts[0].data, "\x89PNG\r\n--Xy\r\nnot a boundary");
  EXPECT_EQ(parts[1].name, "note");
  EXPECT_FALSE(parts[1].filename.has_value());
  // The line break right after the blank line is already the start of the next delimiter, which
  // leaves zero bytes of data.
  EXPECT_EQ(parts[1].data, "");
  // filename* wins over the plain filename "x", and its %C3%A9 decodes to the two UTF-8 bytes of
  // é.
  EXPECT_EQ(parts[2].filename, "café.txt");
  EXPECT_EQ(parts[2].data, "");
}

TEST(MultipartTest, BoundaryComesFromTheContentType) {
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=----WebKitFormBoundaryAbC"), "----WebKitFormBoundaryAbC");
  // The media type and the parameter name match in any case, while the value keeps its own; quotes
  // allow the space and the colon.
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data;BOUNDARY=\"a b:c\""), "a b:c");
  // Besides missing or foreign types, these cover text after a closing quote, a repeated
  // parameter, characters outside the permitted set, and a value of 71 characters, one over the
  // MIME limit of 70.
  for (const char* bad : {"", "multipart/form-data", "multipart/mixed; boundary=x", "text/plain; boundary=x",
                          "multipart/form-data; boundary=", "multipart/form-data; boundary=\"a\"x",
                          "multipart/form-data; boundary=a;boundary=b", "multipart/form-data; boundary=\"unterminated",
                          "multipart/form-data; boundary=semi{colon}",
                          "multipart/form-data; boundary=01234567890123456789012345678901234567890123456789012345678901234567890"})
    EXPECT_THROW(multipart_boundary(bad), MultipartError) << bad;
}

TEST(MultipartTest, MalformedBodiesAreRefused) {
  // Well formed up to the start of the data, so the cases built on it can fail only through what
  // follows.
  const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n";
  std::vector<std::string> cases = {
      "",
      "garbage",
      "preamble\r\n--XyZ\r\n",
      "--XyZ",                                              // nothing after the first delimiter
      "--XyZ\r\n",                                          // no headers end
      head + "data",                                        // unterminated part
      head + "data\r\n--XyZ",                               // no closing delimiter
      head + "data\r\n--XyZjunk",                           // delimiter run on
      "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--",             // no Content-Disposition
      "--XyZ\r\nContent-Disposition: attachment; name=f\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--",       // no name
      "--XyZ\r\nContent-Disposition: form-data; name=\"\"\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data; name=f; name=g\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data; name=f\r\n folded\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nNo colon here\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data; name=f; filename*=latin1''x\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\nContent-Disposition: form-data; name=f\r\nContent-Disposition: form-data; name=g\r\n\r\nx\r\n--XyZ--",
      "--XyZ\r\n\r\nx\r\n--XyZ--",                          // a part without any header
      "--XyZ\r\nContent-Disposition: form-data; name=f\x01\r\n\r\nx\r\n--XyZ--",
  };
  for (auto& body : cases) EXPECT_THROW(parse_multipart(body, B), MultipartError) << body;
}

// Seventeen parts exceed the default limit but pass when max_parts is 17, so the limit is
// inclusive and belongs to the caller.
TEST(MultipartTest, LimitsOnPartsAndHeaders) {
  std::string many;
  for (int i = 0; i < 17; ++i) many += "--XyZ\r\nContent-Disposition: form-data; name=p\r\n\r\nx\r\n";
  EXPECT_THROW(parse_multipart(many + "--XyZ--", B), MultipartError);
  EXPECT_EQ(parse_multipart(many + "--XyZ--", B, {.max_parts = 17}).size(), 17u);
  // The padding sits in a header rather than in the data, so this exercises the header size limit;
  // part count and syntax are both fine.
  std::string long_header = "--XyZ\r\nContent-Disposition: form-data; name=f\r\nX-Pad: " + std::string(9000, 'a') +
                            "\r\n\r\nx\r\n--XyZ--";
  EXPECT_THROW(parse_multipart(long_header, B), MultipartError);
}

// Random damage to a valid body must give parts or a MultipartError, never a crash; run
// under the sanitizers this catches reads past the body.
TEST(MultipartTest, DamagedBodiesNeverCrash) {
  const std::string valid =
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
      "hello\r\n--XyZ\r\nContent-Disposition: form-data; name=n; filename*=UTF-8''%C3%A9\r\n\r\nv\r\n--XyZ--\r\n";
  // The fixed seed makes every run produce the same sequence of damaged bodies, so a failure can
  // be reproduced.
  std::mt19937 rng(7);
  // Mostly characters with a meaning in the format, so that edits tend to break delimiters,
  // quoting and percent escapes instead of plain data.
  const std::string alphabet = "-\r\n\";=\\*'%XyZ: a\x00\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string body = valid;
    int edits = 1 + static_cast<int>(rng() % 4);
    // Erasing can empty the body, and the modulo below would then divide by zero, so the loop
    // stops early.
    for (int e = 0; e < edits && !body.empty(); ++e) {
      std::size_t at = rng() % body.size();
      switch (rng() % 3) {
        case 0: body[at] = alphabet[rng() % alphabet.size()]; break;
        // Removes one to eight bytes; erase clips the count at the end of the string.
        case 1: body.erase(at, 1 + rng() % 8); break;
        default: body.insert(at, 1, alphabet[rng() % alphabet.size()]);
      }
    }
    // About one body in four is also cut short. The +1 permits keeping the full length and keeps
    // the modulo valid for an empty body.
    if (rng() % 4 == 0) body.resize(rng() % (body.size() + 1));
    try {
      for (auto& part : parse_multipart(body, B)) {
        // Part data must point into body instead of owning a copy, so body has to outlive the
        // parts. Both ends are checked, since a view may start inside and run past the end.
        ASSERT_GE(part.data.data(), body.data());
        ASSERT_LE(part.data.data() + part.data.size(), body.data() + body.size());
      }
    } catch (const MultipartError&) {
    }
  }
}

}  // namespace
