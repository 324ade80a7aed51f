// Control routes for missions (tests and demos): start a mission, play it step by step or
// at a chosen pace, force its status, drop its live connections, read its stored events.
// Guarded by the admin secret like the rest of the control interface.
#include "core/ids.h"
#include "domain/mission_routes.h"

namespace velnix::dev::api {
namespace {

using AdminHandler = std::function<Response(const Request&, const Params&)>;

// Wraps a control route so the handler runs only when the request carries the admin secret. The
// secret is read from the options at each request, not copied at registration, so the context must
// outlive the router.
http::Handler guarded(Context& ctx, AdminHandler handler) {
  return [&ctx, handler = std::move(handler)](const Request& req, const Params& p) {
    // This test must come first: with no secret configured, an empty header would compare equal to
    // the empty secret and open the routes. The 404 makes the interface look absent.
    if (ctx.options.admin_secret.empty()) return Response::error(404, "not_found", "no such endpoint");
    // The comparison takes constant time so that response times do not tell how much of a guess
    // was right.
    if (!constant_time_equal(req.header("x-admin-secret"), ctx.options.admin_secret))
      return Response::error(403, "forbidden", "wrong or missing X-Admin-Secret");
    return handler(req, p);
  };
}

// Absent or null gives the caller's fallback. Other values must be whole numbers from 0 to 600000,
// ten minutes, and are refused instead of clamped: 600001 and 1.5 both throw.
std::int64_t pace_from(const json& body, std::int64_t fallback) {
  auto it = body.find("pace_ms");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 600000)
    throw invalid("pace_ms must be an integer from 0 to 600000");
  return it->get<std::int64_t>();
}

// Extends the mission's record with its progress: "step" is the current position and "steps" the
// length of the script.
ordered_json admin_view(MissionEngine& missions, const Mission& m) {
  ordered_json j = missions.record_json(m);
  j["step"] = m.step;
  j["steps"] = m.script.size();
  j["pace_ms"] = m.pace_ms;
  j["events_seq"] = m.events_seq;
  return j;
}

}  // namespace

void register_mission_admin(http::Router& router, Context& ctx, MissionEngine& missions) {
  Workspace& ws = ctx.ws;

  router.add("GET", "/admin/missions", guarded(ctx, [&missions](const Request&, const Params&) {
    ordered_json out = ordered_json::array();
    for (const auto& m : missions.all()) out.push_back(admin_view(missions, m));
    return Response::json(200, {{"missions", out}});
  }));

  // {title, agent_id, member_ids, asks, deliverables, fail, site_url, pace_ms, brief, mission_context}
  router.add("POST", "/admin/missions", guarded(ctx, [&ws, &missions](const Request& req, const Params&) {
    json body = body_object(req);
    NewMission spec;
    spec.title = req_string(body, "title", 80);
    // Resolving the agent here makes an unknown id fail before a mission is created.
    spec.agent_id = ws.require_user(req_string(body, "agent_id", 64)).id;
    spec.member_ids = opt_id_array(body, "member_ids").value_or(std::vector<std::string>{});
    if (auto asks = body.find("asks"); asks != body.end() && !asks->is_null()) {
      if (!asks->is_array()) throw invalid("asks must be a list of interaction kinds");
      for (const auto& k : *asks) {
        if (!k.is_string()) throw invalid("asks must be a list of interaction kinds");
        // Only the JSON type is checked here; the kind names are passed on as they are.
        spec.plan.asks.push_back(k.get<std::string>());
      }
    }
    // By default a mission yields deliverables and does not fail.
    spec.plan.deliverables = body.value("deliverables", true);
    spec.plan.fail = body.value("fail", false);
    spec.plan.site_url = opt_string(body, "site_url", 300).value_or("");
    spec.pace_ms = pace_from(body, 1500);
    spec.brief = opt_string(body, "brief", 4000);
    // A mission_context that is not an object is ignored without an error, unlike a bad asks list.
    if (auto context = body.find("mission_context"); context != body.end() && context->is_object())
      spec.mission_context = *context;
    Mission m = missions.create(spec);
    // The mission is looked up again so that the reply shows its stored state, not the copy
    // returned by create.
    return Response::json(201, admin_view(missions, *missions.find(m.id)));
  }));

  router.add("GET", "/admin/missions/:id", guarded(ctx, [&missions](const Request&, const Params& p) {
    auto m = missions.find(id_param(p, "id"));
    if (!m) throw not_found("mission");
    return Response::json(200, admin_view(missions, *m));
  }));

  router.add("GET", "/admin/missions/:id/events", guarded(ctx, [&missions](const Request&, const Params& p) {
    auto m = missions.find(id_param(p, "id"));
    // Tested before the events are read, so an unknown mission gives 404 and not an empty list.
    if (!m) throw not_found("mission");
    ordered_json events = ordered_json::array();
    for (auto& e : missions.events(m->id)) events.push_back(std::move(e));
    return Response::json(200, {{"events", events}});
  }));

  // ?steps=N (default 1): plays steps now, whatever the pace.
  router.add("POST", "/admin/missions/:id/advance", guarded(ctx, [&missions](const Request& req, const Params& p) {
    std::string id = id_param(p, "id");
    // The count is clamped to 1 to 10000, so steps=0 still plays one. What advance returns is
    // reported as "played", apart from the number asked for.
    int played = missions.advance(id, static_cast<int>(int_query(req, "steps", 1, 1, 10000)));
    // Looked up after advancing, so the view shows the new position.
    ordered_json j = admin_view(missions, *missions.find(id));
    j["played"] = played;
    return Response::json(200, j);
  }));

  // {pace_ms}: 0 stops the automatic pace (the mission then moves only when advanced).
  router.add("POST", "/admin/missions/:id/pace", guarded(ctx, [&missions](const Request& req, const Params& p) {
    std::string id = id_param(p, "id");
    json body = body_object(req);
    // Without this test an empty body would fall back to 0 and stop the mission by accident. An
    // explicit null passes it and does become 0.
    if (!body.contains("pace_ms")) throw invalid("pace_ms is required");
    missions.set_pace(id, pace_from(body, 0));
    return Response::json(200, admin_view(missions, *missions.find(id)));
  }));

  router.add("POST", "/admin/missions/:id/status", guarded(ctx, [&missions](const Request& req, const Params& p) {
    std::string id = id_param(p, "id");
    json body = body_object(req);
    // Only presence, type and the 40-byte limit are checked here; which statuses are accepted is
    // up to force_status.
    missions.force_status(id, req_string(body, "status", 40));
    return Response::json(200, admin_view(missions, *missions.find(id)));
  }));

  // ?count=N: adds N events of the usual kinds at once (benchmarks).
  router.add("POST", "/admin/missions/:id/flood", guarded(ctx, [&missions](const Request& req, const Params& p) {
    // A count above 100000 is cut to that number. The reply carries only the sequence number, not
    // the events.
    auto seq = missions.flood(id_param(p, "id"), static_cast<int>(int_query(req, "count", 1, 1, 100000)));
    return Response::json(200, {{"events_seq", seq}});
  }));

  // ?user_id=: the signed name of the mission's live stream as that member receives it.
  router.add("GET", "/admin/missions/:id/stream_name", guarded(ctx, [&ws, &missions](const Request& req, const Params& p) {
    auto user = id_query(req, "user_id");
    if (!user) throw invalid("user_id is required");
    // The named user must exist and be able to see the mission, so the admin secret alone does not
    // yield a stream name for a user who has no access.
    Mission m = missions.require_visible(id_param(p, "id"), ws.require_user(*user).id);
    return Response::json(200, {{"signed_stream_name", missions.signed_stream_name(m, *user)}});
  }));

  router.add("POST", "/admin/missions/:id/drop", guarded(ctx, [&missions](const Request&, const Params& p) {
    return Response::json(200, {{"dropped", missions.drop_connections(id_param(p, "id"))}});
  }));
}

}  // namespace velnix::dev::api
