/*
 * Puts the whole dev server together: database, workspace, tokens, mission and project engines,
 * HTTP routes and the realtime hub, all owned by one Impl behind Instance. Requests pass through
 * handle and dispatch to the router, while websocket upgrades go from the server to the hub.
 * Events travel the other way: publisher and missions call Impl as their sink, and it forwards
 * them to the hub. The hub in turn asks Impl about tokens, membership and signed streams. The
 * constructor builds and wires everything, but listening begins only with start().
 */
#include "app/instance.h"

#include <iostream>
#include <regex>

#include <boost/asio/steady_timer.hpp>

#include "api/context.h"
#include "domain/auth_tokens.h"
#include "domain/mission_routes.h"
#include "domain/projects_routes.h"
#include "domain/publisher.h"
#include "domain/workspace.h"
#include "http/server.h"
#include "realtime/hub.h"
#include "seed/seed.h"
#include "storage/schema.h"

namespace velnix::dev {
namespace {

// Room for the multipart boundaries and part headers around a file. With a 10 MiB limit the body
// may have 10485760 + 65536 bytes, so a file of exactly the limit still reaches read_file_field,
// which does the precise check.
constexpr std::size_t kFormOverheadBytes = 64 * 1024;

void add_cors(const http::Request& req, http::Response& res) {
  // The desktop app calls from app://main; on a loopback dev server any origin may call.
  std::string origin = req.header("origin");
  // Without an Origin header there is nothing to allow. Otherwise the origin is echoed, and Vary
  // tells caches that the answer depends on it. WWW-Authenticate has to be exposed because scripts
  // cannot read it across origins by default.
  if (origin.empty()) return;
  res.headers.emplace_back("Access-Control-Allow-Origin", origin);
  res.headers.emplace_back("Vary", "Origin");
  res.headers.emplace_back("Access-Control-Expose-Headers", "WWW-Authenticate");
}

}  // namespace

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The database and clock exist before the workspace that uses them, and the server and hub go away
// before the engines, workspace and database that their callbacks reach.
struct Instance::Impl : realtime::RealtimeBackend, EventSink, api::RealtimeControl, MissionSink {
  boost::asio::io_context& io;
  InstanceOptions options;
  api::Options api_options;
  Clock clock;
  storage::Database db;
  Publisher publisher;
  Workspace ws;
  AuthTokens tokens;
  api::Context ctx;
  http::Router router;
  std::unique_ptr<ProjectEngine> projects;
  std::unique_ptr<MissionEngine> missions;
  std::unique_ptr<realtime::Hub> hub;
  std::unique_ptr<http::Server> server;

  // opts is moved into options first, so the later initializers must read options and not opts.
  Impl(boost::asio::io_context& io_, InstanceOptions opts)
      : io(io_),
        options(std::move(opts)),
        db(options.data),
        publisher(db, options.event_retention),
        ws(db, clock, publisher),
        tokens(db, clock, options.token_ttl_seconds),
        ctx{ws, tokens, api_options, this, {}} {
    api_options.client_id = options.client_id;
    api_options.admin_secret = options.admin_secret;
    api_options.auto_approve = options.auto_approve;
    api_options.max_upload_bytes = options.max_upload_bytes;
    api_options.public_url = options.public_url;
    // The tables have to exist before is_empty and the engines read them. Seeding happens only in
    // an empty database, so a restart on existing data keeps it.
    storage::ensure_schema(db);
    missions = std::make_unique<MissionEngine>(ws, options.random_seed);
    if (storage::is_empty(db)) seed::apply(ws, options.seed, options.random_seed);
    projects = std::make_unique<ProjectEngine>(ws, options.random_seed);
    // The sink is set after seeding, because the sink methods use hub, which is still null at that
    // point.
    publisher.set_sink(this);
    missions->set_sink(this);
    ws.set_scheduler([this](std::chrono::milliseconds delay, std::function<void()> work) {
      // The handler holds the shared pointer to its own timer. Without that the timer would be
      // destroyed as this lambda returns, which cancels the wait. A cancelled wait arrives with an
      // error code, and the work is then dropped.
      auto timer = std::make_shared<boost::asio::steady_timer>(io, delay);
      timer->async_wait([timer, work = std::move(work)](const boost::system::error_code& ec) {
        if (!ec) work();
      });
    });
    api::register_oauth(router, ctx);
    api::register_channels(router, ctx);
    api::register_messages(router, ctx);
    api::register_directs(router, ctx);
    // Before "me": its ranked actor search answers /actors/search (the first route wins).
    api::register_agents(router, ctx);
    api::register_me(router, ctx);
    api::register_activity(router, ctx);
    api::register_admin(router, ctx);
    api::register_uploads(router, ctx);
    api::register_documents(router, ctx);
    api::register_search(router, ctx);
    api::register_missions(router, ctx, *missions);
    api::register_mission_admin(router, ctx, *missions);
    api::register_projects(router, ctx, *projects);
    api::register_project_admin(router, ctx, *projects);
    projects->start();  // running projects move on
    // The hub takes its time from the same clock as the workspace and tokens.
    hub = std::make_unique<realtime::Hub>(io, *this, [this] { return clock.now(); });
    // The server gets three callbacks: one for plain requests, one that hands an upgraded
    // connection over to the hub for good, and one that picks the body limit by method and path.
    server = std::make_unique<http::Server>(
        io, [this](http::Request& r) { return handle(r); },
        [this](boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::string_body> req) {
          hub->accept(std::move(stream), std::move(req));
        },
        [this](const std::string& method, const std::string& path) { return body_limit(method, path); });
    // Comes after the hub is built, since mission events go straight to it.
    missions->start();  // runs that were under way go on
  }

  // Files may be as large as the upload limit (plus the form's own bytes); JSON stays small.
  http::Server::BodyLimit body_limit(const std::string& method, const std::string& path) const {
    // These two must match the upload routes in register_uploads; an upload route added there
    // without a line here keeps the ordinary small limit. An empty result means the server's
    // default.
    bool upload = (method == "POST" && path == "/velnix/api/v1/uploads") || (method == "PATCH" && path == "/velnix/api/v1/me");
    if (!upload) return {};
    return {options.max_upload_bytes + kFormOverheadBytes,
            "the file exceeds the upload limit of " + api::size_text(options.max_upload_bytes)};
  }

  http::Response handle(http::Request& req) {
    http::Response res;
    // Preflight requests are answered before routing, because browsers send them without a token
    // and no route is registered for OPTIONS here. add_cors runs on every outcome, so a page can
    // read error answers too.
    if (!http::parse_target(req)) {
      res = http::Response::error(400, "bad_request", "malformed request target");
    } else if (req.method == "OPTIONS") {
      res = http::Response::empty(204);
      res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
      res.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, X-CSRF-Token, Accept");
      res.headers.emplace_back("Access-Control-Max-Age", "600");
    } else {
      res = dispatch(req);
    }
    add_cors(req, res);
    return res;
  }

  // Turns exceptions from handlers into responses. The JSON exceptions derive from std::exception
  // and so must be caught before it. The text of an unexpected error goes to the log only; the
  // client gets a fixed message.
  http::Response dispatch(const http::Request& req) {
    try {
      return router.dispatch(req);
    } catch (const ApiError& e) {
      return http::Response::error(e.status(), e.code(), e.what());
    } catch (const nlohmann::json::exception& e) {
      return http::Response::error(422, "invalid", std::string("unexpected value: ") + e.what());
    } catch (const std::exception& e) {
      std::cerr << "[dev-instance] " << req.method << " " << req.path << " failed: " << e.what() << std::endl;
      return http::Response::error(500, "internal_error", "the server failed to handle the request");
    }
  }

  // ---- RealtimeBackend ---------------------------------------------------------------
  std::optional<std::string> authenticate(const std::string& access_token) override {
    return tokens.authenticate(access_token);
  }
  bool is_channel_member(const std::string& user_id, const std::string& channel_id) override {
    return ws.find_channel(channel_id) && ws.membership(channel_id, user_id).has_value();
  }
  std::vector<std::string> presence_audience(const std::string& user_id) override { return ws.contacts(user_id); }
  // An unknown user gives JSON null. The ordered JSON of the workspace is converted to the plain
  // type of the hub's interface before the name is added.
  nlohmann::json actor_summary(const std::string& user_id) override {
    auto u = ws.find_user(user_id);
    if (!u) return nullptr;
    nlohmann::json j = nlohmann::json(ws.actor_summary_json(*u));
    j["name"] = u->display_name;
    return j;
  }
  nlohmann::json set_custom_status(const std::string& user_id, const nlohmann::json& status) override {
    return ws.set_custom_status(user_id, status);
  }
  nlohmann::json custom_status(const std::string& user_id) override { return ws.custom_status(user_id); }
  // The mission engine decides whether the signed name holds; an empty result means it does not.
  // The backlog events are moved out of the grant, which is not used afterwards.
  std::optional<realtime::SignedStream> verify_signed_stream(const std::string& signed_name) override {
    auto grant = missions->verify_stream(signed_name);
    if (!grant) return std::nullopt;
    realtime::SignedStream stream{grant->stream, grant->user_id, grant->channel_id, {}};
    for (auto& event : grant->backlog) stream.backlog.emplace_back(std::move(event));
    return stream;
  }

  // ---- MissionSink -------------------------------------------------------------------
  void mission_event(const std::string& stream, const ordered_json& event) override {
    hub->publish_signed_stream(stream, nlohmann::json(event));
  }
  std::size_t drop_stream(const std::string& stream) override { return hub->drop_signed_stream(stream); }

  // ---- EventSink ---------------------------------------------------------------------
  void channel_event(const std::string& channel_id, const ordered_json& event,
                     const std::optional<std::string>& visible_to) override {
    // Sent to the hub first, so the message is out before anything the mission does in reply. An
    // event of type "new_message" must have a "message" member, as operator[] on a const object
    // requires the key to exist.
    hub->publish_channel_event(channel_id, nlohmann::json(event), visible_to);
    // A person writing in a mission channel speaks to its agent.
    if (event.value("type", "") == "new_message") missions->channel_message(channel_id, nlohmann::json(event["message"]));
  }
  void user_event(const std::string& user_id, const ordered_json& event) override {
    hub->publish_user_event(user_id, nlohmann::json(event));
  }
  void revoke_channel(const std::string& user_id, const std::string& channel_id) override {
    hub->revoke_channel(user_id, channel_id);
  }
  bool is_online(const std::string& user_id) override {
    auto online = hub->online_users();
    return std::find(online.begin(), online.end(), user_id) != online.end();
  }

  // ---- RealtimeControl ---------------------------------------------------------------
  std::size_t drop(const std::optional<std::string>& user_id) override { return hub->drop_connections(user_id); }
  std::size_t stall(std::chrono::milliseconds d, const std::optional<std::string>& user_id) override {
    return hub->stall_connections(d, user_id);
  }
  std::size_t restart() override { return hub->restart(); }
  std::size_t disconnect_user(const std::string& user_id) override { return hub->disconnect_user(user_id); }
  std::vector<std::string> online_users() override { return hub->online_users(); }
  std::size_t connection_count() override { return hub->connection_count(); }
};

std::optional<std::string> normalize_public_url(std::string text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
  static const std::regex kAddress(R"(https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?)");
  if (!std::regex_match(text, kAddress)) return std::nullopt;
  return text;
}

Instance::Instance(boost::asio::io_context& io, InstanceOptions options)
    : impl_(std::make_unique<Impl>(io, std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
Instance::~Instance() = default;

// The port that listen returns is stored, since cable_url tells it to clients when no public
// address is set.
unsigned short Instance::start() {
  unsigned short port = impl_->server->listen(impl_->options.port);
  impl_->api_options.port = port;
  return port;
}

// The server stops first, so that it hands no new sockets to a hub that is shutting down.
void Instance::stop() {
  impl_->server->stop();
  impl_->hub->shutdown();
}

// The reference is valid only as long as the Instance lives.
Workspace& Instance::workspace() { return impl_->ws; }

}  // namespace velnix::dev
