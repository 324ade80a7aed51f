// Messages of a channel: pages, sending, edits, soft deletion, reactions and pins (search: search.cpp).
#include "api/context.h"
#include "core/ids.h"

namespace velnix::dev::api {
namespace {

// Keeps the order it is given, so paging order is decided by the workspace.
ordered_json message_list(Workspace& ws, const std::vector<Message>& messages) {
  ordered_json out = ordered_json::array();
  for (auto& m : messages) out.push_back(ws.message_json(m));
  return out;
}

}  // namespace

void register_messages(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  // Used only while registering; the handlers do not capture it, so it may go away when this
  // function returns.
  const std::string base = "/velnix/api/v1/channels/:id/messages";

  router.add("GET", base, with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    auto before = id_query(req, "before");
    auto parent = id_query(req, "parent_id");
    // The default is 50 and the bounds are 1 to 100: limit=0 gives 1, limit=1000 gives 100. The
    // narrowing to int loses nothing because the value is already clamped.
    int limit = static_cast<int>(int_query(req, "limit", 50, 1, 100));
    auto page = ws.messages(user, id, before, limit, parent);
    return Response::json(200, {{"messages", message_list(ws, page.messages)}, {"hasMore", page.has_more}});
  }));

  router.add("POST", base, with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    json body = body_object(req);
    NewMessage spec;
    spec.content = req_string(body, "content");
    spec.parent_id = opt_string(body, "parent_id", 64);
    // The parent id comes from the body, so id_param cannot check it. A malformed one gives
    // not_found, as a malformed path id does, while one above 64 bytes is already refused as
    // invalid.
    if (spec.parent_id && !is_valid_id(*spec.parent_id)) throw not_found("parent message");
    spec.client_id = opt_string(body, "client_id", 100);
    // No attachments and an empty list are the same thing from here on.
    spec.attachment_ids = opt_id_array(body, "attachment_ids").value_or(std::vector<std::string>{});
    Message m = ws.post_message(user, id, spec);
    return Response::json(201, ws.message_json(m));
  }));

  router.add("PATCH", base + "/:mid", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    // Parsed before the path ids are checked, so malformed JSON is reported ahead of a bad id.
    json body = body_object(req);
    Message m = ws.edit_message(user, id_param(p, "id"), id_param(p, "mid"), req_string(body, "content"));
    return Response::json(200, ws.message_json(m));
  }));

  router.add("DELETE", base + "/:mid", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.delete_message(user, id_param(p, "id"), id_param(p, "mid"));
    return Response::empty(204);
  }));

  router.add("POST", base + "/:mid/reactions", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    json body = body_object(req);
    std::string id = id_param(p, "id"), mid = id_param(p, "mid");
    ws.add_reaction(user, id, mid, req_string(body, "emoji", 64));
    // Read after the change, so the client gets the message's resulting reactions and can replace
    // its own copy.
    return Response::json(200, {{"reactions", ws.reactions_json(mid)}});
  }));

  router.add("DELETE", base + "/:mid/reactions/:emoji", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id"), mid = id_param(p, "mid");
    // Taken straight from the path, because an emoji is not an identifier and id_param would
    // answer 404.
    ws.remove_reaction(user, id, mid, p.at("emoji"));
    return Response::json(200, {{"reactions", ws.reactions_json(mid)}});
  }));

  router.add("POST", base + "/:mid/pin", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.set_pinned(user, id_param(p, "id"), id_param(p, "mid"), true);
    // The reply is fixed and does not read the pin back, so a refusal has to come from set_pinned
    // as an exception.
    return Response::json(200, {{"pinned", true}});
  }));

  router.add("DELETE", base + "/:mid/pin", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.set_pinned(user, id_param(p, "id"), id_param(p, "mid"), false);
    return Response::json(200, {{"pinned", false}});
  }));

  router.add("POST", base + "/:mid/interactions", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id"), mid = id_param(p, "mid");
    json body = body_object(req);
    std::string block_id = req_string(body, "block_id", 200);
    std::string action_id = req_string(body, "action_id", 200);
    // An absent key and an explicit null both give null, which passes the checks below since the
    // size of null is 0. Strings, numbers and arrays are refused.
    json values = body.value("values", json());
    if (!values.is_object() && !values.is_null()) throw invalid("values must be an object");
    if (values.size() > 100) throw invalid("values has too many entries");
    return Response::json(200, ws.answer_interaction(user, id, mid, block_id, action_id, values));
  }));

  router.add("GET", "/velnix/api/v1/channels/:id/pins", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ordered_json pins = ordered_json::array();
    for (auto& m : ws.pinned_messages(user, id_param(p, "id")))
      pins.push_back({{"id", m.pin_id.value_or(m.id)}, {"message", ws.message_json(m)}});
    return Response::json(200, {{"pins", pins}});
  }));
}

}  // namespace velnix::dev::api
