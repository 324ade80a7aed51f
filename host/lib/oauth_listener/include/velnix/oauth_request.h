// Incremental reader of an HTTP request head, free of any I/O (used by the listener and
// the fuzzer). Feed the bytes as they arrive; it reports the request target once the first
// line is complete and when the head (up to the first blank line) is over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velnix::oauth {

// Longest first line kept; a longer line counts as unreadable (no target).
inline constexpr std::size_t kMaxRequestLine = 8192;
// After this many bytes of headers the head counts as complete (nothing is stored).
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Second whitespace-separated word of a request line (the line may end in CR LF), or
// nothing when the line has fewer than two words or is not valid UTF-8.
std::optional<std::string> request_target(std::string_view line);

// True when the target's path (the part before '?' or '#') is exactly "/callback".
bool is_callback_target(std::string_view target);

class RequestHeadReader {
 public:
  // Consumes bytes; returns true once the head is complete (later bytes are ignored).
  bool feed(std::string_view bytes);
  // End of input: an incomplete first line still counts as the line.
  void finish();

  bool line_complete() const { return line_done_; }
  bool head_complete() const { return head_done_; }
  // Valid once line_complete().
  const std::optional<std::string>& target() const { return target_; }

 private:
  void complete_line();

  std::string line_;
  bool line_too_long_ = false;
  bool line_done_ = false;
  bool head_done_ = false;
  bool header_blank_ = true;  // current header line holds only whitespace so far
  std::size_t head_bytes_ = 0;
  std::optional<std::string> target_;
};

}  // namespace velnix::oauth
