// Mission endpoints: the mission record, its stream snapshot with the signed name of its
// live stream, answers to its questions, inputs, cancel, wake and its deliverables. Only
// members of the mission's channel reach a mission (404 unknown, 403 others).
#include "domain/mission_routes.h"

namespace velnix::dev::api {
namespace {

constexpr std::size_t kMaxTextBytes = 10000;

// The socket of mission streams: no access token, the signed stream name is the credential.
std::string stream_socket_url(const Options& options) {
  std::string base = options.public_url.empty() ? "ws://127.0.0.1:" + std::to_string(options.port)
                                                : "ws" + options.public_url.substr(4);
  return base + "/cable?streams=signed";
}

std::string json_text(const ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// The snapshot, written out directly: a long mission has tens of thousands of events.
Response stream_response(MissionEngine& missions, const Mission& m, const std::string& user_id,
                         const Options& options) {
  Response r;
  r.status = 200;
  r.body = "{\"run_id\":" + json_text(m.run_id) + ",\"status\":" + json_text(m.status) +
           ",\"ws_url\":" + json_text(stream_socket_url(options)) +
           ",\"signed_stream_name\":" + json_text(missions.signed_stream_name(m, user_id)) +
           ",\"events\":" + missions.events_text(m.id) + "}";
  return r;
}

}  // namespace

void register_missions(http::Router& router, Context& ctx, MissionEngine& missions) {
  const std::string base = "/velnix/api/v1/missions/:id";

  router.add("GET", base, with_user(ctx, [&missions](const Request&, const Params& p, const std::string& user) {
    return Response::json(200, missions.record_json(missions.require_visible(id_param(p, "id"), user)));
  }));

  router.add("GET", base + "/stream", with_user(ctx, [&ctx, &missions](const Request&, const Params& p, const std::string& user) {
    Mission m = missions.require_visible(id_param(p, "id"), user);
    return stream_response(missions, m, user, ctx.options);
  }));

  router.add("POST", base + "/inputs", with_user(ctx, [&missions](const Request& req, const Params& p, const std::string& user) {
    json body = body_object(req);
    return Response::json(202, missions.input(id_param(p, "id"), user, req_string(body, "text", kMaxTextBytes)));
  }));

  router.add("POST", base + "/interactions/:interaction/respond",
             with_user(ctx, [&missions](const Request& req, const Params& p, const std::string& user) {
               json body = body_object(req);
               return Response::json(200, missions.respond(id_param(p, "id"), user, id_param(p, "interaction"), body));
             }));

  router.add("POST", base + "/cancel", with_user(ctx, [&missions](const Request&, const Params& p, const std::string& user) {
    return Response::json(200, missions.cancel(id_param(p, "id"), user));
  }));

  router.add("POST", base + "/wake", with_user(ctx, [&missions](const Request& req, const Params& p, const std::string& user) {
    json body = body_object(req);
    return Response::json(200, missions.wake(id_param(p, "id"), user, opt_string(body, "text", kMaxTextBytes)));
  }));

  router.add("GET", base + "/deliverables", with_user(ctx, [&missions](const Request&, const Params& p, const std::string& user) {
    return Response::json(200, missions.deliverables_json(missions.require_visible(id_param(p, "id"), user)));
  }));
}

}  // namespace velnix::dev::api
