// The signed-in user: profile, people search, settings, commands (avatar upload: uploads.cpp).
#include "api/context.h"

namespace velnix::dev::api {

void register_me(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/me", with_user(ctx, [&ws](const Request&, const Params&, const std::string& user) {
    return Response::json(200, ws.user_profile_json(ws.require_user(user)));
  }));

  router.add("GET", "/velnix/api/v1/actors/search", with_user(ctx, [&ws](const Request& req, const Params&, const std::string&) {
    std::string q = req.query_param("q").value_or("");
    // This limit is separate from the one for document queries; changing one leaves the other as
    // it is.
    if (q.size() > 200) throw invalid("q is too long");
    // Agents are left out only for the exact text "false". A missing parameter, "0" or "False"
    // keeps them in, since an empty optional also differs from "false".
    bool include_agents = req.query_param("include_agents") != "false";
    ordered_json out = ordered_json::array();
    for (auto& u : ws.search_actors(q, include_agents)) out.push_back(ws.actor_summary_json(u));
    return Response::json(200, out);
  }));

  router.add("GET", "/velnix/api/v1/settings", with_user(ctx, [&ws](const Request&, const Params&, const std::string& user) {
    return Response::json(200, ordered_json(ws.settings(user)));
  }));

  router.add("PATCH", "/velnix/api/v1/settings", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    // An empty request body reaches update_settings as {}, and the reply is whatever that call
    // returns.
    return Response::json(200, ordered_json(ws.update_settings(user, body_object(req))));
  }));

  router.add("GET", "/velnix/api/v1/commands", with_user(ctx, [](const Request&, const Params&, const std::string&) {
    // The list is the same for each user, but a valid token is still required. Each inner list
    // becomes a JSON object because its elements are pairs that start with a string; an entry that
    // breaks this shape would turn into an array.
    return Response::json(200, ordered_json::array({
        // The commands a posted message may start with ("/" + label); the server answers them.
        {{"id", "plan"}, {"label", "plan"}, {"description", "Afficher le plan en cours"}},
        {{"id", "actions"}, {"label", "actions"}, {"description", "Actions en attente"}},
        {{"id", "status"}, {"label", "status"}, {"description", "Statut des agents"}},
    }));
  }));
}

}  // namespace velnix::dev::api
