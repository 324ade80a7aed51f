// A small, strict multipart/form-data reader: the boundary from the Content-Type header,
// parts with their Content-Disposition and Content-Type headers, bytes kept as they are.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velnix::dev::http {

class MultipartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::string content_type;  // as sent; empty when the part has none
  std::string_view data;     // points into the parsed body
};

struct MultipartLimits {
  std::size_t max_parts = 16;
  std::size_t max_header_bytes = 8 * 1024;  // per part
};

/// The boundary of a "multipart/form-data; boundary=…" header; MultipartError otherwise.
std::string multipart_boundary(std::string_view content_type);

/// Every part of the body, in order; MultipartError on any malformed input.
std::vector<FormPart> parse_multipart(std::string_view body, std::string_view boundary,
                                      const MultipartLimits& limits = {});

}  // namespace velnix::dev::http
