// Channels: list, snapshot, creation and administration, membership settings, counters and
// the event log.
#include "api/context.h"

#include <algorithm>

#include "core/text.h"

namespace velnix::dev::api {
namespace {

// The number of messages sent with a channel snapshot; hasMore tells the client whether others
// exist beyond them.
constexpr int kSnapshotMessages = 50;
// Bodies are capped at 1 MiB already; the workspace's checks name the real limits.
constexpr std::size_t kMaxTextBytes = std::string::npos;

// Each channel is rendered for the given user, so the result must not be reused for another. The
// order of the input is kept, and an empty list gives [].
ordered_json channel_list(Workspace& ws, const std::vector<Channel>& channels, const std::string& user) {
  ordered_json out = ordered_json::array();
  for (auto& c : channels) out.push_back(ws.channel_json(c, user));
  return out;
}

}  // namespace

// Handlers read or check the request, let the workspace apply the operation for the signed-in
// user, then render the result. They hold the workspace by reference, so it must outlive the
// router.
void register_channels(http::Router& router, Context& ctx) {
  Workspace& ws = ctx.ws;
  const std::string base = "/velnix/api/v1/channels";

  router.add("GET", base, with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    // "?browse=public" lists the public channels the user could join.
    if (req.query_param("browse") == "public")
      return Response::json(200, {{"channels", channel_list(ws, ws.browsable_channels(user), user)}});
    // Without browse=public, or with any other value, the answer is the user's own channels.
    return Response::json(200, {{"channels", channel_list(ws, ws.channels_of(user), user)}});
  }));

  router.add("POST", base, with_user(ctx, [&ws](const Request& req, const Params&, const std::string& user) {
    json body = body_object(req);
    NewChannel spec;
    // Blank and over-long names get the dialog's message from the workspace.
    spec.name = opt_string(body, "name", kMaxTextBytes).value_or("");
    spec.description = opt_string(body, "description", kMaxTextBytes);
    std::string type = opt_string(body, "channel_type", 20).value_or("public");
    // Direct conversations cannot be created here: "direct" is refused like any unknown type.
    if (type != "public" && type != "private") throw invalid("channel_type must be public or private");
    spec.channel_type = type;
    spec.member_ids = opt_id_array(body, "member_ids").value_or(std::vector<std::string>{});
    Channel c = ws.create_channel(user, spec);
    return Response::json(201, ws.channel_json(c, user));
  }));

  router.add("GET", base + "/:id", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    // The access check comes before any message is read. This copy of the channel is also taken
    // before the page, so the eventsSeq sent below is not newer than the messages. A client that
    // resumes from it may see an event again but does not skip one.
    Channel c = ws.require_readable(id, user);
    auto page = ws.messages(user, id, std::nullopt, kSnapshotMessages, std::nullopt);
    ordered_json messages = ordered_json::array();
    for (auto& m : page.messages) messages.push_back(ws.message_json(m));
    ordered_json out;
    out["channel"] = ws.channel_json(c, user);
    out["messages"] = std::move(messages);
    out["hasMore"] = page.has_more;
    auto last_read = ws.last_read_message_id(user, id);
    // Sent as null, not left out, when the user has no last read message in the channel.
    out["lastReadMessageId"] = last_read ? json(*last_read) : json(nullptr);
    out["eventsSeq"] = c.events_seq;
    return Response::json(200, out);
  }));

  router.add("PATCH", base + "/:id", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    // The whole body is handed over, so the choice of accepted fields rests with the workspace.
    ws.update_channel(user, id, body_object(req));
    // The channel is looked up again after the update so that the answer shows the stored result.
    // Joining and making private do the same.
    return Response::json(200, ws.channel_json(*ws.find_channel(id), user));
  }));

  router.add("DELETE", base + "/:id", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.destroy_channel(user, id_param(p, "id"));
    return Response::empty(204);
  }));

  router.add("POST", base + "/:id/join", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    ws.join(user, id);
    // Rendered after the join, so the fields that depend on the user reflect the new membership.
    return Response::json(200, ws.channel_json(*ws.find_channel(id), user));
  }));

  router.add("DELETE", base + "/:id/leave", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.leave(user, id_param(p, "id"));
    return Response::empty(204);
  }));

  router.add("GET", base + "/:id/members", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    // Members are listed only once the user is known to be able to read the channel.
    ws.require_readable(id, user);
    ordered_json members = ordered_json::array();
    for (auto& [u, m] : ws.members(id)) members.push_back(ws.member_json(u, m));
    return Response::json(200, {{"members", members}});
  }));

  router.add("POST", base + "/:id/add_member", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    json body = body_object(req);
    std::string member_id = req_string(body, "member_id", 64);
    ws.add_member(user, id, member_id);
    // Read after the addition, so the answer describes the stored membership; the dereference
    // below relies on add_member having created it or thrown.
    auto m = ws.membership(id, member_id);
    return Response::json(200, {{"member", ws.member_json(ws.require_user(member_id), *m)}});
  }));

  router.add("DELETE", base + "/:id/remove_member", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    // The member is named in the query string, whereas adding one takes the id from the body.
    auto member_id = id_query(req, "member_id");
    if (!member_id) throw invalid("member_id is required");
    ws.remove_member(user, id, *member_id);
    return Response::empty(204);
  }));

  router.add("PATCH", base + "/:id/archive", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    // Archiving and restoring share one method and differ only in this flag.
    ws.set_archived(user, id_param(p, "id"), true);
    return Response::empty(204);
  }));

  router.add("PATCH", base + "/:id/make_private", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    ws.make_private(user, id);
    return Response::json(200, ws.channel_json(*ws.find_channel(id), user));
  }));

  router.add("PATCH", base + "/:id/restore", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    ws.set_archived(user, id_param(p, "id"), false);
    return Response::empty(204);
  }));

  router.add("POST", base + "/:id/mark_read", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    json body = body_object(req);
    std::string message_id = req_string(body, "message_id", 64);
    ws.mark_read(user, id, message_id);
    // The counts are computed after the read position has been handled, so a client can replace
    // its own numbers with these.
    auto state = ws.unread(user, id);
    return Response::json(200, {{"unreadCount", state.count}, {"mentionCount", state.mentions}});
  }));

  router.add("PATCH", base + "/:id/membership", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    // Answers with all four settings as returned by the update, not just the ones that were sent,
    // so the client needs no second request.
    Membership m = ws.update_membership(user, id_param(p, "id"), body_object(req));
    return Response::json(200, {{"notificationPreference", m.notification_preference},
                                {"section", m.section ? json(*m.section) : json(nullptr)},
                                {"hidden", m.hidden},
                                {"isFavorite", m.favorite}});
  }));

  router.add("POST", base + "/:id/membership/favorite", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    // A toggle, not a setter: sending the request twice brings back the first state, so a client
    // must not blindly repeat it.
    return Response::json(200, {{"isFavorite", ws.toggle_favorite(user, id_param(p, "id"))}});
  }));

  router.add("GET", "/velnix/api/v1/unread_counts", with_user(ctx, [&ws](const Request&, const Params&, const std::string& user) {
    // Two maps keyed by channel id, both {} for a user without channels.
    ordered_json unread = ordered_json::object(), mentions = ordered_json::object();
    for (auto& c : ws.channels_of(user)) {
      auto state = ws.unread(user, c.id);
      unread[c.id] = state.count;
      mentions[c.id] = state.mentions;
    }
    return Response::json(200, {{"unreadCounts", unread}, {"mentionCounts", mentions}});
  }));

  router.add("GET", base + "/:id/events", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    auto since = req.query_param("since_seq");
    // Tested separately because int_query would turn a missing value into 0, and the client would
    // silently get the log from its start.
    if (!since || since->empty()) throw invalid("since_seq is required");
    std::int64_t since_seq = int_query(req, "since_seq", 0, 0, INT64_MAX);
    // The cap of 500 makes the later cast to int lossless.
    std::int64_t limit = int_query(req, "limit", 100, 1, 500);
    EventPage page = ws.events_since(user, id, since_seq, static_cast<int>(limit));
    ordered_json out;
    out["events"] = page.events;
    out["hasMore"] = page.has_more;
    // Present only when true. The client then has to treat its copy as outdated and load the
    // channel afresh instead of applying events.
    if (page.reset_required) out["resetRequired"] = true;
    return Response::json(200, out);
  }));

  router.add("GET", base + "/:id/attachments", with_user(ctx, [&ws](const Request&, const Params& p, const std::string& user) {
    // At most 200 attachments are requested, and the answer does not say whether more exist.
    return Response::json(200, {{"attachments", ws.channel_attachments_json(user, id_param(p, "id"), 200)}});
  }));

  router.add("GET", base + "/:id/mentionable_actors", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    std::string id = id_param(p, "id");
    ws.require_readable(id, user);
    std::string q = req.query_param("q").value_or("");
    // Fetched once before the loop, so each search result is only compared with this list.
    auto ids = ws.member_ids(id);
    ordered_json members = ordered_json::array(), others = ordered_json::array();
    // Splits the results into members and others while keeping the search order within each group.
    // If the search gives A, B, C, D and only B and D are members, the answer is B, D, A, C.
    for (auto& u : ws.search_actors(q, true)) {
      bool is_member = std::find(ids.begin(), ids.end(), u.id) != ids.end();
      ordered_json j = {{"id", u.id},
                        {"name", u.display_name},
                        {"displayName", u.display_name},
                        {"type", Workspace::actor_type_name(u)},
                        {"actorType", u.is_agent ? "bot" : "human"},
                        {"avatarUrl", u.avatar_url ? json(*u.avatar_url) : json(nullptr)},
                        {"avatarColor", u.avatar_color},
                        {"isMember", is_member}};
      (is_member ? members : others).push_back(std::move(j));
    }
    // Others are appended after the loop, which puts every member ahead of them.
    for (auto& o : others) members.push_back(std::move(o));
    return Response::json(200, members);
  }));

  router.add("GET", base + "/:id/mentionable_channels", with_user(ctx, [&ws](const Request& req, const Params& p, const std::string& user) {
    // The channel id serves only as an access check; the suggestions come from all the user's
    // channels.
    ws.require_readable(id_param(p, "id"), user);
    std::string q = req.query_param("q").value_or("");
    ordered_json out = ordered_json::array();
    for (auto& c : ws.channels_of(user)) {
      // Direct conversations are never offered, whatever the search text.
      if (c.channel_type == "direct" || !contains_folded(c.name, q)) continue;
      out.push_back({{"id", c.id}, {"name", c.name}, {"channelType", c.channel_type}});
      // Tested after the insertion, so the answer holds at most 20 channels and skipped ones do
      // not count.
      if (out.size() >= 20) break;
    }
    return Response::json(200, out);
  }));

  // Project channels and a channel's project: api/projects.cpp.
}

}  // namespace velnix::dev::api
