// Message search across the user's channels.
#include "api/context.h"

namespace velnix::dev::api {
namespace {

// Long enough for any sentence someone types; longer texts are refused, not cut.
constexpr std::size_t kMaxQueryBytes = 500;
constexpr int kMaxHits = 30;

}  // namespace

void register_search(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  router.add("GET", "/velnix/api/v1/messages/search", with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    std::string q = req.query_param("q").value_or("");
    if (q.size() > kMaxQueryBytes) throw invalid("q is too long (at most " + std::to_string(kMaxQueryBytes) + " bytes)");
    ordered_json hits = ordered_json::array();
    for (auto& m : ws.search_messages(user, q, kMaxHits)) {
      auto c = ws.find_channel(m.channel_id);
      auto sender = ws.find_user(m.sender_id);
      hits.push_back({{"id", m.id},
                      {"content", m.content},
                      {"senderName", sender ? sender->display_name : ""},
                      {"channelId", m.channel_id},
                      {"channelName", c ? c->name : ""}});
    }
    return Response::json(200, hits);
  }));
}

}  // namespace velnix::dev::api
