// Builds multipart/form-data bodies the way a browser's FormData does.
#pragma once

#include <string>
#include <vector>

namespace velnix::dev::testing {

struct FilePart {
  std::string field, filename, content_type, bytes;
};

// Must not occur in a part's bytes: form_body never scans for it, and a match after a line break
// would end that part early.
constexpr const char* kBoundary = "----WebKitFormBoundaryq8Zr3xY7";

inline std::string form_content_type() { return std::string("multipart/form-data; boundary=") + kBoundary; }

// Field and filename go between the quotes as given, so they must hold no quote or line break. An
// empty list yields just the closing delimiter.
inline std::string form_body(const std::vector<FilePart>& parts) {
  std::string body;
  for (auto& p : parts) {
    body += std::string("--") + kBoundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + p.field + "\"; filename=\"" + p.filename + "\"\r\n";
    body += "Content-Type: " + p.content_type + "\r\n\r\n";
    body += p.bytes + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

}  // namespace velnix::dev::testing
