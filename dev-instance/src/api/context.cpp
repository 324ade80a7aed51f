/*
 * Turns raw requests into checked values for the route handlers: the signed-in user, the JSON
 * body, path ids and query parameters. with_user resolves the bearer token first and answers 401
 * itself, so a wrapped handler runs only with a known user id. The other helpers throw
 * bad_request, invalid or not_found on bad input, which lets handlers chain them without testing
 * results. An optional result means the value was left out, never that it was malformed.
 */
#include "api/context.h"

#include <algorithm>
#include <charconv>

#include "core/ids.h"

namespace velnix::dev::api {

std::optional<std::string> bearer_user(Context& ctx, const Request& request) {
  std::string auth = request.header("authorization");
  static const std::string prefix = "Bearer ";
  // The scheme is matched exactly, case included. A header holding just the 7 characters "Bearer "
  // is refused too, so authenticate never gets an empty token.
  if (auth.size() <= prefix.size() || auth.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return ctx.tokens.authenticate(auth.substr(prefix.size()));
}

http::Handler with_user(Context& ctx, UserHandler handler) {
  // The context is held by reference, so it must outlive the router that stores this closure.
  return [&ctx, handler = std::move(handler)](const Request& request, const Params& params) {
    auto user = bearer_user(ctx, request);
    if (!user) {
      Response r = Response::error(401, "unauthorized", "a valid access token is required");
      r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"velnix\"");
      return r;
    }
    return handler(request, params, *user);
  };
}

json body_object(const Request& request) {
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
  // With exceptions turned off, bad JSON comes back as a discarded value, tested below. A body
  // like [1] parses but fails the object test.
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw bad_request("malformed JSON body");
  if (!body.is_object()) throw bad_request("the body must be a JSON object");
  return body;
}

std::string id_param(const Params& params, const char* name) {
  auto it = params.find(name);
  if (it == params.end() || !is_valid_id(it->second)) throw not_found("resource");
  return it->second;
}

std::optional<std::string> opt_string(const json& body, const char* key, std::size_t max_bytes) {
  auto it = body.find(key);
  // An explicit null counts as absent. An empty string does not, so req_string accepts "".
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw invalid(std::string(key) + " must be a string");
  if (it->get_ref<const std::string&>().size() > max_bytes) throw invalid(std::string(key) + " is too long");
  return it->get<std::string>();
}

std::string req_string(const json& body, const char* key, std::size_t max_bytes) {
  auto v = opt_string(body, key, max_bytes);
  if (!v) throw invalid(std::string(key) + " is required");
  return *v;
}

std::optional<std::vector<std::string>> opt_id_array(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) throw invalid(std::string(key) + " must be an array of identifiers");
  if (it->size() > 500) throw invalid(std::string(key) + " has too many entries");
  std::vector<std::string> out;
  for (auto& e : *it) {
    if (!e.is_string() || !is_valid_id(e.get<std::string>()))
      throw invalid(std::string(key) + " must be an array of identifiers");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// Out-of-range numbers are clamped, not refused: 500 with bounds 1 to 100 gives 100. "12abc" fails
// because parsing must reach the end, and a number too large for 64 bits is an error. The fallback
// is not clamped.
std::int64_t int_query(const Request& request, const char* name, std::int64_t fallback, std::int64_t min,
                       std::int64_t max) {
  auto v = request.query_param(name);
  if (!v || v->empty()) return fallback;
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc() || end != v->data() + v->size()) throw bad_request(std::string(name) + " must be an integer");
  return std::clamp(n, min, max);
}

std::optional<std::string> id_query(const Request& request, const char* name) {
  auto v = request.query_param(name);
  if (!v || v->empty()) return std::nullopt;
  if (!is_valid_id(*v)) throw not_found(name);
  return v;
}

}  // namespace velnix::dev::api
