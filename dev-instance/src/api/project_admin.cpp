// Control routes for tests: read a channel's projects with their pace, move a project on by
// a number of steps, and set how fast projects move by themselves.
#include "core/ids.h"
#include "domain/projects_routes.h"

namespace velnix::dev::api {
namespace {

http::Handler guarded(Context& ctx, std::function<Response(const Request&, const Params&)> handler) {
  return [&ctx, handler = std::move(handler)](const Request& req, const Params& p) {
    if (ctx.options.admin_secret.empty()) return Response::error(404, "not_found", "no such endpoint");
    if (!constant_time_equal(req.header("x-admin-secret"), ctx.options.admin_secret))
      return Response::error(403, "forbidden", "wrong or missing X-Admin-Secret");
    return handler(req, p);
  };
}

ordered_json admin_view(ProjectEngine& projects, const Project& p) {
  ordered_json j = projects.project_json(p);
  j["channelId"] = p.channel_id;
  j["paceMs"] = p.pace_ms;
  j["steps"] = p.steps;
  j["tickets"] = projects.tickets_json(p);
  return j;
}

}  // namespace

void register_project_admin(http::Router& router, Context& ctx, ProjectEngine& projects) {
  // GET /admin/projects?channel_id=  every project of the channel, oldest first
  router.add("GET", "/admin/projects", guarded(ctx, [&projects, &ctx](const Request& req, const Params&) {
    auto channel = id_query(req, "channel_id");
    if (!channel) throw invalid("channel_id is required");
    if (!ctx.ws.find_channel(*channel)) throw not_found("channel");
    ordered_json out = ordered_json::array();
    for (auto& p : projects.all_of(*channel)) out.push_back(admin_view(projects, p));
    return Response::json(200, {{"projects", out}});
  }));

  // POST /admin/projects/{id}/advance?steps=N  plays N steps now (1 by default)
  router.add("POST", "/admin/projects/:id/advance", guarded(ctx, [&projects](const Request& req, const Params& p) {
    auto steps = int_query(req, "steps", 1, 1, 1000);
    Project moved = projects.advance(id_param(p, "id"), static_cast<int>(steps));
    return Response::json(200, admin_view(projects, moved));
  }));

  // POST /admin/projects/{id}/pace?ms=N  time between steps of that project (0: only advance)
  router.add("POST", "/admin/projects/:id/pace", guarded(ctx, [&projects](const Request& req, const Params& p) {
    std::string id = id_param(p, "id");
    projects.set_pace(id, int_query(req, "ms", ProjectEngine::kDefaultPaceMs, 0, 3600000));
    return Response::json(200, admin_view(projects, *projects.find(id)));
  }));

  // POST /admin/projects/pace?ms=N  the pace of projects approved from now on
  router.add("POST", "/admin/projects/pace", guarded(ctx, [&projects](const Request& req, const Params&) {
    auto ms = int_query(req, "ms", ProjectEngine::kDefaultPaceMs, 0, 3600000);
    projects.set_pace("", ms);
    return Response::json(200, {{"paceMs", ms}});
  }));
}

}  // namespace velnix::dev::api
