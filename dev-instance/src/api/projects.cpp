// Project channels and the project of a channel: its state, its history, and what members
// do with it. "Pause" and "Annuler" of a running project are our own endpoints:
//   POST /velnix/api/v1/channels/{id}/pause_project  {project_id}  pauses a running project,
//                                                                  or starts a paused one again
//   POST /velnix/api/v1/channels/{id}/cancel_project {project_id}  ends it as "cancelled"
// Like approve, modify and reject they answer 204; the new state comes as "activity_update".
#include "core/ids.h"
#include "domain/projects_routes.h"

namespace velnix::dev::api {
namespace {

constexpr std::size_t kMaxTextBytes = std::string::npos;  // bodies are capped at 1 MiB already

std::string project_id_of(const Request& req) {
  json body = body_object(req);
  auto id = opt_string(body, "project_id", 64);
  if (!id || !is_valid_id(*id)) throw invalid("project_id is required");
  return *id;
}

using Action = void (ProjectEngine::*)(const std::string&, const std::string&, const std::string&);

}  // namespace

void register_projects(http::Router& router, Context& ctx, ProjectEngine& projects) {
  Workspace& ws = ctx.ws;
  const std::string base = "/velnix/api/v1/channels/:id/";

  router.add("POST", "/velnix/api/v1/project_channels",
             with_user(ctx, [&ws, &projects](const Request& req, const Params&, const std::string& user) {
               json body = body_object(req);
               NewChannel spec;
               // Blank and over-long names get the dialog's message from the workspace.
               spec.name = opt_string(body, "name", kMaxTextBytes).value_or("");
               spec.description = opt_string(body, "description", kMaxTextBytes);
               if (auto type = opt_string(body, "project_type_id", 64)) spec.metadata = {{"project_type_id", *type}};
               auto agent_id = opt_string(body, "agent_id", 64).value_or("");
               Channel c = projects.create_project_channel(user, spec, agent_id);
               return Response::json(201, ws.channel_json(c, user));
             }));

  router.add("GET", base + "active_project",
             with_user(ctx, [&ws, &projects](const Request&, const Params& p, const std::string& user) {
               std::string id = id_param(p, "id");
               ws.require_readable(id, user);
               auto active = projects.active(id);
               if (!active) return Response::json(200, {{"project", nullptr}, {"tickets", ordered_json::array()}});
               return Response::json(200, {{"project", projects.project_json(*active)},
                                           {"tickets", projects.tickets_json(*active)}});
             }));

  router.add("GET", base + "projects", with_user(ctx, [&ws, &projects](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    ws.require_readable(id, user);
    ordered_json out;
    auto active = projects.active(id);
    out["activeProject"] = active ? projects.project_json(*active) : ordered_json(nullptr);
    out["activeTickets"] = active ? projects.tickets_json(*active) : ordered_json::array();
    out["completedProjects"] = ordered_json::array();
    for (auto& done : projects.finished(id)) out["completedProjects"].push_back(projects.project_json(done));
    return Response::json(200, out);
  }));

  const std::pair<const char*, Action> actions[] = {
      {"approve_project", &ProjectEngine::approve}, {"modify_project", &ProjectEngine::modify},
      {"reject_project", &ProjectEngine::reject},   {"pause_project", &ProjectEngine::toggle_pause},
      {"cancel_project", &ProjectEngine::cancel},
  };
  for (auto [name, action] : actions)
    router.add("POST", base + name,
               with_user(ctx, [&projects, action](const Request& req, const Params& p, const std::string& user) {
                 std::string channel = id_param(p, "id");
                 (projects.*action)(user, channel, project_id_of(req));
                 return Response::empty(204);
               }));
}

}  // namespace velnix::dev::api
