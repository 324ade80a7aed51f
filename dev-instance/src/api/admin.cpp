// The control interface for tests: acts as any user, creates data, drives the real-time
// service and the clock, and reads the server's own view. Every call needs the header
// X-Admin-Secret; without a configured secret the whole interface answers 404.
#include "api/context.h"
#include "core/ids.h"

namespace velnix::dev::api {
namespace {

using AdminHandler = std::function<Response(const Request&, const Params&)>;

// Wraps a handler so that it runs only after both checks pass. The secret is read from the options
// on every request, and the context is held by reference, so it must outlive the router. The
// empty-secret test has to come first: otherwise a missing header could compare equal to an unset
// secret.
http::Handler guarded(Context& ctx, AdminHandler handler) {
  return [&ctx, handler = std::move(handler)](const Request& req, const Params& p) {
    if (ctx.options.admin_secret.empty()) return Response::error(404, "not_found", "no such endpoint");
    // The comparison takes the same time wherever the values differ, so the delay does not reveal
    // how much of a guess was right.
    if (!constant_time_equal(req.header("x-admin-secret"), ctx.options.admin_secret))
      return Response::error(403, "forbidden", "wrong or missing X-Admin-Secret");
    return handler(req, p);
  };
}

// Reads a required id from the body and resolves it through require_user before a handler uses it.
// The key can be changed, as channel creation does with "creator_id".
std::string user_from(Workspace& ws, const json& body, const char* key = "user_id") {
  std::string id = req_string(body, key, 64);
  return ws.require_user(id).id;
}

// An absent user_id stays empty and the caller decides what that means; one that is given must
// pass require_user first.
std::optional<std::string> opt_user_query(Workspace& ws, const Request& req) {
  auto id = id_query(req, "user_id");
  if (id) ws.require_user(*id);
  return id;
}

// Looks at the pointer on each call, so the service may be attached after the routes are
// registered. Until then the real-time routes answer 503.
RealtimeControl& realtime(Context& ctx) {
  if (!ctx.realtime) throw ApiError(503, "unavailable", "the real-time service is not running");
  return *ctx.realtime;
}

}  // namespace

// The handlers keep references to the context and its workspace, so both must live as long as the
// router serves requests.
void register_admin(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;

  router.add("GET", "/admin/users", guarded(ctx, [&ws](const Request&, const Params&) {
    ordered_json out = ordered_json::array();
    for (auto& u : ws.all_users()) {
      ordered_json j = ws.user_profile_json(u);
      // The username is added on top of the profile's own fields.
      j["username"] = u.username;
      out.push_back(j);
    }
    return Response::json(200, {{"users", out}});
  }));

  router.add("POST", "/admin/users", guarded(ctx, [&ws](const Request& req, const Params&) {
    json body = body_object(req);
    NewUser spec;
    spec.username = req_string(body, "username", 60);
    // Only the username is required. The display name falls back to it, the email is built from
    // it, and the first and last names become empty strings.
    spec.display_name = opt_string(body, "display_name", 120).value_or(spec.username);
    spec.first_name = opt_string(body, "first_name", 60).value_or("");
    spec.last_name = opt_string(body, "last_name", 60).value_or("");
    spec.email = opt_string(body, "email", 120).value_or(spec.username + "@demo.velnix.local");
    // Only the exact value "bot" makes an agent; any other text gives a human.
    spec.is_agent = opt_string(body, "actor_type", 10).value_or("human") == "bot";
    // Creation goes through mutate here, while the channel and message routes call the workspace's
    // methods directly.
    User u = ws.mutate([&] { return ws.create_user(spec); });
    return Response::json(201, ws.user_profile_json(u));
  }));

  router.add("POST", "/admin/channels", guarded(ctx, [&ws](const Request& req, const Params&) {
    json body = body_object(req);
    NewChannel spec;
    // The name is required even for a direct conversation, where it is then not used.
    spec.name = req_string(body, "name", 200);
    spec.description = opt_string(body, "description", 1000);
    spec.channel_type = opt_string(body, "channel_type", 20).value_or("public");
    spec.member_ids = opt_id_array(body, "member_ids").value_or(std::vector<std::string>{});
    std::string creator = user_from(ws, body, "creator_id");
    // A direct conversation is looked up before one is created, so repeating the request can
    // return the existing channel. The status is 201 in both cases.
    if (spec.channel_type == "direct") {
      Channel c = ws.find_or_create_direct(creator, spec.member_ids);
      return Response::json(201, ws.channel_json(c, creator));
    }
    Channel c = ws.create_channel(creator, spec);
    return Response::json(201, ws.channel_json(c, creator));
  }));

  router.add("GET", "/admin/channels", guarded(ctx, [&ws](const Request&, const Params&) {
    ordered_json out = ordered_json::array();
    // Reads the table directly, so the list covers every channel whatever its type or members,
    // oldest first.
    auto st = ws.db().prepare("SELECT id, name, channel_type, events_seq FROM channels ORDER BY created_at");
    while (st.step())
      out.push_back({{"id", st.text(0)}, {"name", st.text(1)}, {"channelType", st.text(2)}, {"eventsSeq", st.integer(3)}});
    return Response::json(200, {{"channels", out}});
  }));

  router.add("POST", "/admin/memberships", guarded(ctx, [&ws](const Request& req, const Params&) {
    json body = body_object(req);
    std::string channel_id = req_string(body, "channel_id", 64);
    std::string user_id = user_from(ws, body);
    std::string role = opt_string(body, "role", 20).value_or("member");
    // The role is checked before anything is written, so a misspelt one leaves the membership
    // untouched.
    if (role != "member" && role != "admin" && role != "owner") throw invalid("role must be member, admin or owner");
    if (!ws.find_channel(channel_id)) throw not_found("channel");
    ws.enroll(channel_id, user_id, role);
    // The role in the answer is read back from the stored membership rather than copied from the
    // request.
    return Response::json(201, {{"channelId", channel_id}, {"userId", user_id}, {"role", ws.membership(channel_id, user_id)->role}});
  }));

  router.add("DELETE", "/admin/memberships", guarded(ctx, [&ws](const Request& req, const Params&) {
    // Both ids come from the query string; this route does not read a body.
    auto channel_id = id_query(req, "channel_id");
    auto user_id = id_query(req, "user_id");
    if (!channel_id || !user_id) throw invalid("channel_id and user_id are required");
    // The first argument is the acting user and the last the one removed. Passing the same id
    // twice makes the removal an act of the member, so the request needs no separate
    // administrator.
    ws.remove_member(*user_id, *channel_id, *user_id);
    return Response::empty(204);
  }));

  router.add("POST", "/admin/messages", guarded(ctx, [&ws](const Request& req, const Params&) {
    json body = body_object(req);
    std::string channel_id = req_string(body, "channel_id", 64);
    // The message is posted in the name of this user, not of a special administrator.
    std::string sender = user_from(ws, body);
    NewMessage spec;
    spec.content = req_string(body, "content");
    spec.parent_id = opt_string(body, "parent_id", 64);
    spec.visible_to = opt_string(body, "visible_to", 64);
    spec.client_id = opt_string(body, "client_id", 100);
    spec.message_type = opt_string(body, "message_type", 20).value_or("text");
    // An absent type counts as "text"; anything outside these three is refused before posting.
    if (spec.message_type != "text" && spec.message_type != "system" && spec.message_type != "agent_response")
      throw invalid("message_type must be text, system or agent_response");
    // A missing key leaves the blocks unset, but an explicit null is refused because it is not an
    // array. The metadata below follows the same rule with an object.
    if (body.contains("blocks")) {
      if (!body["blocks"].is_array()) throw invalid("blocks must be an array");
      spec.blocks = body["blocks"];
    }
    if (body.contains("metadata")) {
      if (!body["metadata"].is_object()) throw invalid("metadata must be an object");
      spec.metadata = body["metadata"];
    }
    Message m = ws.post_message(sender, channel_id, spec);
    return Response::json(201, ws.message_json(m));
  }));

  router.add("PATCH", "/admin/messages/:mid", guarded(ctx, [&ws](const Request& req, const Params& p) {
    json body = body_object(req);
    auto m = ws.find_message(id_param(p, "mid"));
    if (!m) throw not_found("message");
    // The edit is made in the name of the message's own sender, in its own channel, so the request
    // only has to carry the new content.
    Message fresh = ws.edit_message(m->sender_id, m->channel_id, m->id, req_string(body, "content"), true);
    return Response::json(200, ws.message_json(fresh));
  }));

  router.add("DELETE", "/admin/messages/:mid", guarded(ctx, [&ws](const Request&, const Params& p) {
    auto m = ws.find_message(id_param(p, "mid"));
    if (!m) throw not_found("message");
    // As with editing, the stored sender is the acting user, so the caller names no one.
    ws.delete_message(m->sender_id, m->channel_id, m->id, true);
    return Response::empty(204);
  }));

  router.add("POST", "/admin/messages/:mid/reactions", guarded(ctx, [&ws](const Request& req, const Params& p) {
    json body = body_object(req);
    auto m = ws.find_message(id_param(p, "mid"));
    if (!m) throw not_found("message");
    bool changed = ws.add_reaction(user_from(ws, body), m->channel_id, m->id, req_string(body, "emoji", 64));
    // The reactions are read after the change, so the answer shows the resulting state even when
    // nothing changed.
    return Response::json(200, {{"changed", changed}, {"reactions", ws.reactions_json(m->id)}});
  }));

  router.add("DELETE", "/admin/messages/:mid/reactions", guarded(ctx, [&ws](const Request& req, const Params& p) {
    auto m = ws.find_message(id_param(p, "mid"));
    if (!m) throw not_found("message");
    // The user and the emoji come from the query string here, whereas adding a reaction takes them
    // from the body.
    auto user = opt_user_query(ws, req);
    auto emoji = req.query_param("emoji");
    if (!user || !emoji) throw invalid("user_id and emoji are required");
    bool changed = ws.remove_reaction(*user, m->channel_id, m->id, *emoji);
    return Response::json(200, {{"changed", changed}, {"reactions", ws.reactions_json(m->id)}});
  }));

  // Gives the stored view of a channel: every message row in position order, without a page limit
  // or a check of who may read it.
  router.add("GET", "/admin/channels/:id/messages", guarded(ctx, [&ws](const Request&, const Params& p) {
    std::string id = id_param(p, "id");
    auto c = ws.find_channel(id);
    if (!c) throw not_found("channel");
    ordered_json out = ordered_json::array();
    auto st = ws.db().prepare(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE channel_id = ? ORDER BY pos");
    // The ids are collected first so that the listing statement has been read to its end before
    // the lookups for each message begin.
    std::vector<std::string> ids;
    st.bind_all(id);
    while (st.step()) ids.push_back(st.text(1));
    for (auto& mid : ids) {
      Message m = *ws.find_message(mid);
      ordered_json j = ws.message_json(m);
      j["threadRepliesCount"] = ws.reply_count(m.id);
      // A deleted message also carries the content still held in its row, so a test can compare it
      // with what message_json shows.
      if (m.deleted_at) j["storedContent"] = m.content;
      out.push_back(j);
    }
    // These counters come from the channel as read before the messages were listed.
    return Response::json(200, {{"messages", out}, {"eventsSeq", c->events_seq}, {"eventsFloor", c->events_floor}});
  }));

  router.add("GET", "/admin/users/:uid/unread", guarded(ctx, [&ws](const Request&, const Params& p) {
    std::string uid = ws.require_user(id_param(p, "uid")).id;
    // Created as objects so that a user without channels gets {} and not null.
    ordered_json unread = ordered_json::object(), mentions = ordered_json::object();
    for (auto& c : ws.channels_of(uid)) {
      auto s = ws.unread(uid, c.id);
      unread[c.id] = s.count;
      mentions[c.id] = s.mentions;
    }
    return Response::json(200, {{"unreadCounts", unread}, {"mentionCounts", mentions}});
  }));

  router.add("POST", "/admin/users/:uid/expire_tokens", guarded(ctx, [&ctx](const Request& req, const Params& p) {
    std::string uid = ctx.ws.require_user(id_param(p, "uid")).id;
    // "?revoke=true" also ends the refresh tokens (the session cannot be renewed).
    int n = req.query_param("revoke") == "true" ? ctx.tokens.revoke_user(uid) : ctx.tokens.expire_access(uid);
    // The number returned by whichever of the two token calls ran.
    return Response::json(200, {{"tokens", n}});
  }));

  router.add("POST", "/admin/realtime/drop", guarded(ctx, [&ctx](const Request& req, const Params&) {
    // user_id is optional here; when it is absent, the service receives an empty filter.
    return Response::json(200, {{"connections", realtime(ctx).drop(opt_user_query(ctx.ws, req))}});
  }));

  router.add("POST", "/admin/realtime/stall", guarded(ctx, [&ctx](const Request& req, const Params&) {
    // Five seconds when no duration is given, ten minutes at most.
    std::int64_t ms = int_query(req, "duration_ms", 5000, 1, 600000);
    return Response::json(200, {{"connections", realtime(ctx).stall(std::chrono::milliseconds(ms), opt_user_query(ctx.ws, req))}});
  }));

  router.add("POST", "/admin/realtime/restart", guarded(ctx, [&ctx](const Request&, const Params&) {
    return Response::json(200, {{"connections", realtime(ctx).restart()}});
  }));

  router.add("POST", "/admin/realtime/disconnect", guarded(ctx, [&ctx](const Request& req, const Params&) {
    auto user = opt_user_query(ctx.ws, req);
    // Unlike dropping or stalling, this call has no form without a user.
    if (!user) throw invalid("user_id is required");
    return Response::json(200, {{"connections", realtime(ctx).disconnect_user(*user)}});
  }));

  router.add("GET", "/admin/realtime", guarded(ctx, [&ctx](const Request&, const Params&) {
    auto& rt = realtime(ctx);
    return Response::json(200, {{"connections", rt.connection_count()}, {"onlineUsers", rt.online_users()}});
  }));

  router.add("POST", "/admin/clock/advance", guarded(ctx, [&ctx](const Request& req, const Params&) {
    // The lower bound of 0 means the clock can only move forward through this route, and without
    // the parameter it does not move. The upper bound is ten years of 365 days, 315,360,000
    // seconds.
    std::int64_t seconds = int_query(req, "seconds", 0, 0, 10LL * 365 * 24 * 3600);
    // Moves the workspace's own clock, so everything that reads the time from it sees the jump,
    // not just this answer.
    ctx.ws.clock().advance(std::chrono::seconds(seconds));
    return Response::json(200, {{"now", iso8601(ctx.ws.clock().now())}, {"offsetMs", ctx.ws.clock().offset().count()}});
  }));

  router.add("GET", "/admin/clock", guarded(ctx, [&ctx](const Request&, const Params&) {
    // Has the same shape as the answer to an advance, so a test can read both in the same way.
    return Response::json(200, {{"now", iso8601(ctx.ws.clock().now())}, {"offsetMs", ctx.ws.clock().offset().count()}});
  }));
}

}  // namespace velnix::dev::api
