/*
 * Extracts the request target from an HTTP request head that may arrive in pieces of any size.
 * feed() buffers the first line up to its newline, complete_line() passes it to request_target(),
 * and later lines are only checked for being blank, which ends the head. finish() closes the head
 * when input stops early, so a partial first line is still parsed. The first line and the whole
 * head each have a size limit, and an overlong line yields no target.
 */
#include "velnix/oauth_request.h"

#include <cstdint>

namespace velnix::oauth {
namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF): the
// captured URL travels to the UI layer as JSON text.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms. Starting at 0xC2 rules those out, so
    // the range check below needs to cover only lengths 3 and 4.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // i is below s.size() here, so the subtraction cannot wrap. A trailing "\xe2\x82" leaves 2
    // bytes for a length of 3 and fails.
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

std::optional<std::string> request_target(std::string_view line) {
  if (!valid_utf8(line)) return std::nullopt;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < line.size() && is_space(static_cast<unsigned char>(line[i]))) ++i;
  };
  auto skip_word = [&] {
    while (i < line.size() && !is_space(static_cast<unsigned char>(line[i]))) ++i;
  };
  skip_space();
  if (i == line.size()) return std::nullopt;
  skip_word();  // method
  skip_space();
  // A one-word line has no target. Past this check line[i] is not whitespace, so the returned
  // string is never empty.
  if (i == line.size()) return std::nullopt;
  std::size_t start = i;
  skip_word();
  return std::string(line.substr(start, i - start));
}

bool is_callback_target(std::string_view target) {
  std::size_t end = target.find_first_of("?#");
  return target.substr(0, end) == "/callback";
}

void RequestHeadReader::complete_line() {
  line_done_ = true;
  if (!line_too_long_) target_ = request_target(line_);
  line_.clear();
  line_.shrink_to_fit();
}

bool RequestHeadReader::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && !head_done_; ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (++head_bytes_ > kMaxHeaderBytes) {
      // A head this large is not a browser redirect; stop reading and answer.
      if (!line_done_) {
        // Keeps complete_line() from taking a target out of a truncated request line.
        line_too_long_ = true;
        complete_line();
      }
      head_done_ = true;
      break;
    }
    if (!line_done_) {
      if (!line_too_long_) {
        // The newline is stored as well, so it counts towards kMaxRequestLine.
        if (line_.size() < kMaxRequestLine) {
          line_.push_back(static_cast<char>(c));
        } else {
          line_too_long_ = true;
          line_.clear();
        }
      }
      if (c == '\n') complete_line();
      continue;
    }
    if (c == '\n') {
      if (header_blank_) head_done_ = true;
      // The next line counts as blank until a non-whitespace byte arrives, so "\r\n" and " \t\r\n"
      // both end the head.
      header_blank_ = true;
    } else if (!is_space(c)) {
      header_blank_ = false;
    }
  }
  return head_done_;
}

void RequestHeadReader::finish() {
  if (!line_done_) complete_line();
  head_done_ = true;
}

}  // namespace velnix::oauth
