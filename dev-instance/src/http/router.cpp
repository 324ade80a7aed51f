/*
 * Builds the standard responses, splits request targets and picks the handler for a request.
 * parse_target must have filled the segments before dispatch or methods_for is called, since both
 * compare those and not the raw path. Patterns go through the same split as paths, so the two line
 * up piece by piece. Routes are tried in the order they were added.
 */
#include "http/router.h"

#include "core/text.h"

namespace velnix::dev::http {
namespace {

// Skips the first character, taken to be the slash. "/a/b" gives "a" and "b", "/" gives one empty
// segment, and "/a/" gives "a" and an empty one, so a trailing slash makes a different path.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t pos = 1;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return out;
}

}  // namespace

Response Response::json(int status, const nlohmann::ordered_json& value) {
  Response r;
  r.status = status;
  // Invalid UTF-8 in a string is replaced with U+FFFD; the default handler would throw while the
  // response is being built.
  r.body = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return r;
}

Response Response::error(int status, const std::string& code, const std::string& message) {
  return json(status, {{"error", code}, {"message", message}});
}

Response Response::html(int status, std::string page) {
  Response r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = std::move(page);
  return r;
}

Response Response::redirect(const std::string& location) {
  Response r;
  r.status = 302;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", location);
  return r;
}

// The content type is cleared so that to_beast leaves the header out.
Response Response::empty(int status) {
  Response r;
  r.status = status;
  r.content_type.clear();
  return r;
}

bool parse_target(Request& request) {
  const std::string& target = request.target;
  if (target.empty() || target[0] != '/') return false;
  std::size_t q = target.find('?');
  request.path = target.substr(0, q);
  request.segments.clear();
  // Splitting comes before decoding, so an escaped slash stays inside its segment: "/a%2Fb" is the
  // single segment "a/b".
  for (auto& raw : split(request.path)) {
    auto decoded = percent_decode(raw, false);
    if (!decoded) return false;
    request.segments.push_back(std::move(*decoded));
  }
  if (q != std::string::npos) {
    auto query = parse_form(std::string_view(target).substr(q + 1));
    if (!query) return false;
    request.query = std::move(*query);
  }
  return true;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
  routes_.push_back({method, split(pattern), std::move(handler)});
}

// A failed match can leave params partly filled, which is why the callers use a fresh map for each
// route.
bool Router::match(const Route& route, const std::vector<std::string>& segments, Params& params) {
  if (route.parts.size() != segments.size()) return false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string& part = route.parts[i];
    if (!part.empty() && part[0] == ':') {
      // A parameter needs some text: "/channels//messages" does not match
      // "/channels/:id/messages".
      if (segments[i].empty()) return false;
      params[part.substr(1)] = segments[i];
    } else if (part != segments[i]) {
      return false;
    }
  }
  return true;
}

// The first route that fits both path and method wins, so a literal pattern must be added before a
// parameter pattern that would also accept it. A path match with the wrong method is remembered
// and the search goes on.
Response Router::dispatch(const Request& request) const {
  bool path_known = false;
  for (const auto& route : routes_) {
    Params params;
    if (!match(route, request.segments, params)) continue;
    path_known = true;
    if (route.method == request.method) return route.handler(request, params);
  }
  if (path_known) return Response::error(405, "method_not_allowed", "method not allowed on this path");
  return Response::error(404, "not_found", "no such endpoint");
}

std::vector<std::string> Router::methods_for(const Request& request) const {
  std::vector<std::string> out;
  for (const auto& route : routes_) {
    Params params;
    if (match(route, request.segments, params)) out.push_back(route.method);
  }
  return out;
}

}  // namespace velnix::dev::http
