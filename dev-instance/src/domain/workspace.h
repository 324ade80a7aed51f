// The workspace: users, channels, memberships, messages and their events. Every operation
// checks the acting user's rights, changes the database in one transaction and publishes
// the events that follow from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "domain/documents.h"
#include "domain/errors.h"
#include "domain/publisher.h"
#include "storage/database.h"

namespace velnix::dev {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

struct User {
  std::string id, username, first_name, last_name, display_name, email;
  std::optional<std::string> avatar_url;
  std::string avatar_color;
  bool is_agent = false;
  json profile;  // agents: model, tools, jobTitle, headline, description, bio, expertise
};

struct Channel {
  std::string id, name;
  std::optional<std::string> description, topic;
  std::string channel_type, created_at;
  std::optional<std::string> creator_id, archived_at;
  json metadata, mission_context;  // null when absent
  std::int64_t events_seq = 0, events_floor = 0;
};

struct Membership {
  std::string role, notification_preference;
  std::optional<std::string> section;
  bool hidden = false, favorite = false;
  std::int64_t last_read_pos = 0;
};

struct Message {
  std::int64_t pos = 0;
  std::string id, channel_id;
  std::optional<std::string> parent_id;
  std::string sender_id, content, message_type, created_at;
  std::optional<std::string> edited_at, deleted_at, pinned_at, pin_id, client_id, visible_to;
  json metadata, blocks;  // null when absent
  std::vector<std::string> mentioned_actor_ids, mentioned_document_ids;
};

struct NewUser {
  std::string username, first_name, last_name, display_name, email;
  std::string avatar_color = "#6366f1";
  bool is_agent = false;
  json profile = json::object();
  std::optional<std::string> id;  // generated when absent
};

struct NewChannel {
  std::string name;
  std::optional<std::string> description, topic;
  std::string channel_type = "public";
  std::vector<std::string> member_ids;
  json metadata, mission_context;
  std::optional<std::string> id;
};

struct NewMessage {
  std::string content;
  std::vector<std::string> attachment_ids;  // documents the sender may see
  std::optional<std::string> parent_id, client_id, visible_to;
  std::string message_type = "text";
  json metadata, blocks;
  std::optional<std::string> created_at;  // seeding only
};

struct UnreadState {
  std::int64_t count = 0, mentions = 0;
};

struct MessagePage {
  std::vector<Message> messages;
  bool has_more = false;
};

struct EventPage {
  std::vector<ordered_json> events;
  bool has_more = false, reset_required = false;
};

struct ActivityItem {
  std::string id, kind, actor_name, channel_id, channel_name, preview, created_at;
  std::optional<std::string> emoji;
};

class Workspace {
 public:
  using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  Workspace(storage::Database& db, Clock& clock, Publisher& publisher);

  storage::Database& db() { return db_; }
  Documents& documents() { return documents_; }
  Clock& clock() { return clock_; }
  Publisher& publisher() { return publisher_; }
  /// Delayed work (the demo agent's answers); without one, nothing is delayed.
  void set_scheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
  const Scheduler& scheduler() const { return scheduler_; }

  /// Runs a change in one transaction, then broadcasts its events.
  template <typename Fn>
  auto mutate(Fn&& fn) {
    // Only the outermost change broadcasts, once everything it did is committed.
    struct Depth {
      int& d;
      explicit Depth(int& v) : d(v) { ++d; }
      ~Depth() { --d; }
    };
    bool outermost = depth_ == 0;
    try {
      Depth guard(depth_);
      if constexpr (std::is_void_v<decltype(fn())>) {
        db_.transaction(fn);
        if (outermost) publisher_.flush();
      } else {
        auto result = db_.transaction(fn);
        if (outermost) publisher_.flush();
        return result;
      }
    } catch (...) {
      if (outermost) publisher_.discard();
      throw;
    }
  }

  // ---- users ---------------------------------------------------------------------------
  User create_user(const NewUser& spec);
  std::optional<User> find_user(const std::string& id);
  std::optional<User> find_user_by_username(const std::string& username);
  User require_user(const std::string& id);
  std::vector<User> all_users();
  std::vector<User> search_actors(const std::string& query, bool include_agents);
  User set_avatar_url(const std::string& user_id, const std::string& url);
  json settings(const std::string& user_id);
  json update_settings(const std::string& user_id, const json& changes);
  json custom_status(const std::string& user_id);
  json set_custom_status(const std::string& user_id, const json& status);
  /// Users sharing at least one channel with the user (the user included).
  std::vector<std::string> contacts(const std::string& user_id);

  // ---- channels ------------------------------------------------------------------------
  std::optional<Channel> find_channel(const std::string& id);
  std::optional<Membership> membership(const std::string& channel_id, const std::string& user_id);
  /// The channel when the user may read it (member); 404 for unknown, 403 for others.
  Channel require_readable(const std::string& channel_id, const std::string& user_id);
  /// As `require_readable`, and 403 while the channel is archived.
  Channel require_writable(const std::string& channel_id, const std::string& user_id);
  std::vector<Channel> channels_of(const std::string& user_id, bool directs_only = false);
  std::vector<Channel> browsable_channels(const std::string& user_id);
  std::vector<std::string> member_ids(const std::string& channel_id);
  std::vector<std::pair<User, Membership>> members(const std::string& channel_id);
  Channel create_channel(const std::string& creator_id, NewChannel spec);
  Channel find_or_create_direct(const std::string& user_id, std::vector<std::string> participant_ids);
  void update_channel(const std::string& user_id, const std::string& channel_id, const json& fields);
  void destroy_channel(const std::string& user_id, const std::string& channel_id);
  void join(const std::string& user_id, const std::string& channel_id);
  void leave(const std::string& user_id, const std::string& channel_id);
  void add_member(const std::string& actor_id, const std::string& channel_id, const std::string& member_id,
                  const std::string& role = "member");
  /// Makes the user a member without checking who asks (joining, the control interface).
  void enroll(const std::string& channel_id, const std::string& member_id, const std::string& role = "member");
  void remove_member(const std::string& actor_id, const std::string& channel_id, const std::string& member_id);
  void set_archived(const std::string& user_id, const std::string& channel_id, bool archived);
  /// Turns a public channel private: it leaves the public browse list, its members stay.
  void make_private(const std::string& user_id, const std::string& channel_id);
  Membership update_membership(const std::string& user_id, const std::string& channel_id, const json& fields);
  bool toggle_favorite(const std::string& user_id, const std::string& channel_id);
  void mark_read(const std::string& user_id, const std::string& channel_id, const std::string& message_id);
  UnreadState unread(const std::string& user_id, const std::string& channel_id);
  std::optional<std::string> last_read_message_id(const std::string& user_id, const std::string& channel_id);
  EventPage events_since(const std::string& user_id, const std::string& channel_id, std::int64_t since_seq,
                         int limit = 100);

  // ---- messages ------------------------------------------------------------------------
  std::optional<Message> find_message(const std::string& id);
  /// The message of that channel when the user may see it; 404 otherwise.
  Message require_message(const std::string& user_id, const std::string& channel_id, const std::string& message_id);
  MessagePage messages(const std::string& user_id, const std::string& channel_id,
                       const std::optional<std::string>& before, int limit,
                       const std::optional<std::string>& parent_id);
  Message post_message(const std::string& sender_id, const std::string& channel_id, NewMessage spec);
  Message edit_message(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                       const std::string& content, bool as_admin = false);
  void delete_message(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                      bool as_admin = false);
  /// Idempotent; true when something changed.
  bool add_reaction(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                    const std::string& emoji);
  bool remove_reaction(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                       const std::string& emoji);
  bool set_pinned(const std::string& user_id, const std::string& channel_id, const std::string& message_id,
                  bool pinned);
  std::vector<Message> pinned_messages(const std::string& user_id, const std::string& channel_id);
  std::vector<Message> search_messages(const std::string& user_id, const std::string& query, int limit);
  std::vector<ActivityItem> activity(const std::string& user_id, int limit);
  std::int64_t reply_count(const std::string& message_id);
  /// Reactions grouped by emoji in order of first use: {emoji, count, actorIds}.
  ordered_json reactions_json(const std::string& message_id);
  bool visible(const Message& m, const std::string& user_id) const {
    return !m.visible_to || *m.visible_to == user_id;
  }

  // ---- attachments and interactions ---------------------------------------------------
  /// The documents behind `attachment_ids`, each once: 422 for one the user may not attach.
  std::vector<Document> attachable_documents(const std::string& user_id, const std::vector<std::string>& ids);
  ordered_json attachments_json(const std::string& message_id);
  /// The files shared in the channel, newest first, with who shared them.
  ordered_json channel_attachments_json(const std::string& user_id, const std::string& channel_id, int limit);
  /// Records the user's answer to an interactive block and shows it to everyone; a second
  /// identical answer changes nothing. Answers what the message became.
  ordered_json answer_interaction(const std::string& user_id, const std::string& channel_id,
                                  const std::string& message_id, const std::string& block_id,
                                  const std::string& action_id, const json& values);

  // ---- records -------------------------------------------------------------------------
  ordered_json channel_json(const Channel& c, const std::string& viewer_id);
  ordered_json message_json(const Message& m);
  ordered_json user_profile_json(const User& u);
  ordered_json actor_summary_json(const User& u);
  ordered_json agent_profile_json(const User& u);
  ordered_json member_json(const User& u, const Membership& m);
  static const char* actor_type_name(const User& u) { return u.is_agent ? "Agents::Agent" : "User"; }

 private:
  void require_role(const Channel& c, const std::string& user_id, bool owner_or_admin);
  void require_owner(const Channel& c, const std::string& user_id);
  void insert_membership(const std::string& channel_id, const std::string& user_id, const std::string& role);
  std::optional<Message> latest_top_level(const std::string& channel_id, const std::string& viewer_id);
  void notify_new_message(const Channel& c, const Message& m);
  void notify_unread_after_delete(const Channel& c, const Message& m);
  void schedule_agent_reply(const Channel& c, const Message& m);
  void publish_parent_count(const Message& reply);
  Message read_message(storage::Statement& st);

  void insert_attachments(const Message& m, const std::vector<Document>& docs);
  void answer_slash_command(const Channel& c, const Message& m);

  storage::Database& db_;
  Clock& clock_;
  Publisher& publisher_;
  Documents documents_;
  Scheduler scheduler_;
  std::map<std::string, User> user_cache_;
  int depth_ = 0;
};

/// Columns read by `Workspace::read_message`, in order.
extern const char* const kMessageColumns;

}  // namespace velnix::dev
