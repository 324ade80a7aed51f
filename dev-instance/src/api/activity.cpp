// Mentions of the user and reactions to the user's messages, newest first.
#include "api/context.h"

namespace velnix::dev::api {

void register_activity(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/activity", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    // The limit is 30 when the query gives none, and the bounds of 1 and 100 mean the narrowing to
    // int loses nothing.
    int limit = static_cast<int>(int_query(req, "limit", 30, 1, 100));
    ordered_json items = ordered_json::array();
    for (auto& a : ws.activity(user, limit)) {
      ordered_json j = {{"id", a.id}, {"kind", a.kind}};
      // Items without an emoji leave the key out instead of sending null, so a client must test
      // for its presence.
      if (a.emoji) j["emoji"] = *a.emoji;
      j["actorName"] = a.actor_name;
      j["channelId"] = a.channel_id;
      j["channelName"] = a.channel_name;
      j["preview"] = a.preview;
      j["createdAt"] = a.created_at;
      items.push_back(std::move(j));
    }
    return Response::json(200, {{"items", items}});
  }));
}

}  // namespace velnix::dev::api
