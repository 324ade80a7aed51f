// What the resource modules share: the workspace, the tokens, the options and request helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/auth_tokens.h"
#include "domain/workspace.h"
#include "http/router.h"

namespace velnix::dev::api {

using http::Params;
using http::Request;
using http::Response;

struct Options {
  std::string client_id = "velnix-desktop";
  std::string admin_secret;                 // empty: control interface disabled
  std::optional<std::string> auto_approve;  // "" = the first demo user
  unsigned short port = 0;
  std::string public_url;  // "http://host:port" clients use; empty: 127.0.0.1 and the port
  std::size_t max_upload_bytes = 25 * 1024 * 1024;
};

/// The real-time service as the control interface drives it.
class RealtimeControl {
 public:
  virtual ~RealtimeControl() = default;
  virtual std::size_t drop(const std::optional<std::string>& user_id) = 0;
  virtual std::size_t stall(std::chrono::milliseconds duration, const std::optional<std::string>& user_id) = 0;
  virtual std::size_t restart() = 0;
  virtual std::size_t disconnect_user(const std::string& user_id) = 0;
  virtual std::vector<std::string> online_users() = 0;
  virtual std::size_t connection_count() = 0;
};

struct Context {
  Workspace& ws;
  AuthTokens& tokens;
  Options& options;
  RealtimeControl* realtime = nullptr;
  /// Single-use nonces of consent forms shown, with their expiry (unix seconds).
  std::map<std::string, std::int64_t> consent_nonces;
};

using UserHandler = std::function<Response(const Request&, const Params&, const std::string& user_id)>;

/// Wraps a handler that needs a signed-in user: 401 without a valid bearer token.
http::Handler with_user(Context& ctx, UserHandler handler);
/// The user of the request's bearer token, if valid.
std::optional<std::string> bearer_user(Context& ctx, const Request& request);

/// The body as a JSON object ({} when empty); 400 when malformed or not an object.
json body_object(const Request& request);
/// A path parameter that must be an identifier; 404 otherwise.
std::string id_param(const Params& params, const char* name);
std::optional<std::string> opt_string(const json& body, const char* key, std::size_t max_bytes = 40000);
std::string req_string(const json& body, const char* key, std::size_t max_bytes = 40000);
std::optional<std::vector<std::string>> opt_id_array(const json& body, const char* key);
/// A bounded integer query parameter; `fallback` when absent, 400 when not a number.
std::int64_t int_query(const Request& request, const char* name, std::int64_t fallback, std::int64_t min,
                       std::int64_t max);
/// A query parameter that must be an identifier when present; 404 otherwise.
std::optional<std::string> id_query(const Request& request, const char* name);

void register_channels(http::Router& router, Context& ctx);
void register_messages(http::Router& router, Context& ctx);
void register_directs(http::Router& router, Context& ctx);
void register_me(http::Router& router, Context& ctx);
void register_agents(http::Router& router, Context& ctx);
void register_activity(http::Router& router, Context& ctx);
void register_oauth(http::Router& router, Context& ctx);
void register_admin(http::Router& router, Context& ctx);
void register_uploads(http::Router& router, Context& ctx);
void register_documents(http::Router& router, Context& ctx);
void register_search(http::Router& router, Context& ctx);
/// "25 MiB", "512 KiB" or "100 bytes": a limit as people read it.
std::string size_text(std::size_t bytes);

}  // namespace velnix::dev::api
