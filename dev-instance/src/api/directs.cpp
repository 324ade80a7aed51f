// Direct conversations.
#include "api/context.h"

namespace velnix::dev::api {

void register_directs(http::Router& router, Context& ctx) {
  // Capturing this reference by reference binds the handlers to the Workspace itself, so they stay
  // valid after this function returns, as long as the Workspace lives.
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/directs", with_user(ctx, [&ws](const Request&, const Params&, const std::string& user) {
    ordered_json channels = ordered_json::array();
    for (auto& c : ws.channels_of(user, true)) channels.push_back(ws.channel_json(c, user));
    return Response::json(200, {{"channels", channels}});
  }));

  router.add("POST", "/velnix/api/v1/directs", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    json body = body_object(req);
    auto ids = opt_id_array(body, "participant_ids");
    // Absent, null and [] are all refused here; testing the optional first keeps the dereference
    // valid.
    if (!ids || ids->empty()) throw invalid("Choisissez au moins une personne");
    Channel c = ws.find_or_create_direct(user, *ids);
    // The status is 200 whether or not the conversation is new.
    return Response::json(200, ws.channel_json(c, user));
  }));
}

}  // namespace velnix::dev::api
