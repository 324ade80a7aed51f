// The agent directory.
#include "api/context.h"

namespace velnix::dev::api {

void register_agents(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/actors/agents", with_user(ctx, [&ws](const Request&, const Params&, const std::string&) {
    ordered_json out = ordered_json::array();
    for (auto& u : ws.all_users())
      if (u.is_agent) out.push_back(ws.agent_profile_json(u));
    return Response::json(200, out);
  }));
}

}  // namespace velnix::dev::api
