#include "core/navigation_policy.h"

#include <cctype>
#include <string>

#include "core/address_rule.h"
#include "core/identity.h"

namespace velnix::navigation {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string_view{} : uri.substr(0, colon);
}

// Addresses a user may follow out of the application into the system browser or mail client.
bool is_outside_link(std::string_view uri) {
  const auto scheme = scheme_of(uri);
  const bool known = equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https") ||
                     equals_ignoring_case(scheme, "mailto");
  return known && shell_may_open(uri);
}

}  // namespace

bool is_app_document(std::string_view uri) {
  const std::string_view start = identity::kStartUrl;  // app://main/index.html
  const auto authority = start.find("://") + 3;
  // Scheme and host compare without case; the path exactly.
  if (uri.size() < start.size() || !equals_ignoring_case(uri.substr(0, authority), start.substr(0, authority))) {
    return false;
  }
  const auto path_at = start.find('/', authority);
  if (!equals_ignoring_case(uri.substr(authority, path_at - authority), start.substr(authority, path_at - authority)) ||
      uri.substr(path_at, start.size() - path_at) != start.substr(path_at)) {
    return false;
  }
  // "index.html.evil" or "index.html/x" is another document.
  return uri.size() == start.size() || uri[start.size()] == '?' || uri[start.size()] == '#';
}

Verdict decide(const Request& request) {
  if (!request.new_window) {
    if (is_app_document(request.target)) return Verdict::kAllow;
    // The blank page a fresh view starts with, never in place of the application.
    if (request.target == "about:blank" && !is_app_document(request.current)) return Verdict::kAllow;
  }
  if (request.user_activated && is_outside_link(request.target)) return Verdict::kOpenExternally;
  return Verdict::kRefuse;
}

}  // namespace velnix::navigation
