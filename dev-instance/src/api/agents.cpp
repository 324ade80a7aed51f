// The agent directory and the actor search of the creation dialogs.
#include "api/context.h"
#include "domain/actor_search.h"

namespace velnix::dev::api {
namespace {

constexpr std::size_t kSearchResults = 20;

// An agent may carry its own presentation (what the directory shows first); without one the
// profile's own fields stand in.
ordered_json directory_entry(Workspace& ws, const User& agent) {
  ordered_json j = ws.agent_profile_json(agent);
  auto own = agent.profile.find("presentation");
  if (own != agent.profile.end() && own->is_object())
    for (auto& [key, value] : own->items()) j["presentation"][key] = value;
  return j;
}

}  // namespace

void register_agents(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/actors/agents", with_user(ctx, [&ws](const Request&, const Params&, const std::string&) {
    ordered_json out = ordered_json::array();
    for (auto& u : ws.all_users())
      if (u.is_agent) out.push_back(directory_entry(ws, u));
    return Response::json(200, out);
  }));

  // Every person and agent of the instance may be found by any signed-in user: they are one
  // organisation, and the dialogs need them to start a conversation.
  router.add("GET", "/velnix/api/v1/actors/search", with_user(ctx, [&ws](const Request& req, const Params&, const std::string&) {
    std::string q = req.query_param("q").value_or("");
    if (q.size() > 200) throw invalid("La recherche ne doit pas dépasser 200 caractères");
    bool include_agents = req.query_param("include_agents") != "false";
    ordered_json out = ordered_json::array();
    for (auto& u : rank_actors(ws.all_users(), q, include_agents, kSearchResults)) out.push_back(ws.actor_summary_json(u));
    return Response::json(200, out);
  }));
}

}  // namespace velnix::dev::api
