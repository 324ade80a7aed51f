// Request-head reading of the sign-in listener, fed in arbitrary chunks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velnix/oauth_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size, as a network would split the bytes.
  std::size_t chunk = data[0] % 64 + 1;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  velnix::oauth::RequestHeadReader reader;
  for (std::size_t pos = 0; pos < input.size() && !reader.head_complete(); pos += chunk)
    reader.feed(input.substr(pos, chunk));
  reader.finish();
  if (!reader.head_complete() || !reader.line_complete()) std::abort();

  if (const auto& target = reader.target()) {
    // A target is one non-empty word of at most one line.
    if (target->empty() || target->size() >= velnix::oauth::kMaxRequestLine) std::abort();
    if (target->find_first_of(" \t\r\n") != std::string::npos) std::abort();
    (void)velnix::oauth::is_callback_target(*target);
  }
  (void)velnix::oauth::request_target(input);
  return 0;
}
