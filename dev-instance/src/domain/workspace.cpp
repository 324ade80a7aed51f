// Users, their settings and custom statuses.
#include "domain/workspace.h"

#include <algorithm>
#include <regex>
#include <set>

#include "core/ids.h"
#include "core/text.h"

namespace velnix::dev {
namespace {

// Reads by position, in the order of kUserColumns; change the two together.
User read_user(storage::Statement& st) {
  User u;
  u.id = st.text(0);
  u.username = st.text(1);
  u.first_name = st.text(2);
  u.last_name = st.text(3);
  u.display_name = st.text(4);
  u.email = st.text(5);
  u.avatar_url = st.opt_text(6);
  u.avatar_color = st.text(7);
  u.is_agent = st.integer(8) != 0;
  u.profile = json::parse(st.text(9), nullptr, false);
  // A malformed profile becomes an empty object, so that agent_profile_json can look up keys and
  // fall back to its defaults.
  if (u.profile.is_discarded()) u.profile = json::object();
  return u;
}

constexpr const char* kUserColumns =
    "id, username, first_name, last_name, display_name, email, avatar_url, avatar_color, is_agent, profile";

const json& default_settings() {
  static const json defaults = {{"dndEnabled", false},         {"dndStart", "22:00"},
                                {"dndEnd", "08:00"},           {"mentionsBypassDnd", true},
                                {"showMessagePreview", true},  {"emailDigestEnabled", false},
                                {"emailDigestInterval", 60}};
  return defaults;
}

// Both hour digits are required: "08:00" and "23:59" pass, "8:00" and "24:00" do not.
bool is_time_of_day(const json& v) {
  if (!v.is_string()) return false;
  static const std::regex pattern("^([01][0-9]|2[0-3]):[0-5][0-9]$");
  return std::regex_match(v.get<std::string>(), pattern);
}

}  // namespace

Workspace::Workspace(storage::Database& db, Clock& clock, Publisher& publisher)
    : db_(db), clock_(clock), publisher_(publisher), documents_(db, clock) {}

User Workspace::create_user(const NewUser& spec) {
  if (spec.username.empty() || spec.display_name.empty()) throw invalid("username and display name are required");
  // Checked before the insert so that a taken name is answered with a 409.
  if (find_user_by_username(spec.username)) throw ApiError(409, "conflict", "username already taken");
  std::string id = spec.id.value_or(new_uuid());
  db_.prepare("INSERT INTO users (id, username, first_name, last_name, display_name, email, avatar_color, "
              "is_agent, profile, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(id, spec.username, spec.first_name, spec.last_name, spec.display_name, spec.email,
                spec.avatar_color, spec.is_agent, spec.profile.dump(), iso8601(clock_.now()))
      .run();
  // Read back from the database rather than built from spec, which also puts the new user in the
  // cache.
  return require_user(id);
}

// Serves from user_cache_ when it can. Code that changes a column of kUserColumns must erase the
// entry, or the old values keep being returned; settings and custom status are not part of User
// and need no such step. Misses are not cached, so a user created later is found.
std::optional<User> Workspace::find_user(const std::string& id) {
  if (auto it = user_cache_.find(id); it != user_cache_.end()) return it->second;
  auto st = db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users WHERE id = ?");
  st.bind_all(id);
  if (!st.step()) return std::nullopt;
  User u = read_user(st);
  user_cache_[id] = u;
  return u;
}

std::optional<User> Workspace::find_user_by_username(const std::string& username) {
  auto st = db_.prepare("SELECT id FROM users WHERE username = ?");
  st.bind_all(username);
  if (!st.step()) return std::nullopt;
  std::string id = st.text(0);
  st.run();
  return find_user(id);
}

// A malformed id and an unknown one give the same error.
User Workspace::require_user(const std::string& id) {
  if (!is_valid_id(id)) throw not_found("actor");
  auto u = find_user(id);
  if (!u) throw not_found("actor");
  return *u;
}

User Workspace::set_avatar_url(const std::string& user_id, const std::string& url) {
  mutate([&] { db_.prepare("UPDATE users SET avatar_url = ? WHERE id = ?").bind_all(url, user_id).run(); });
  // Without this, require_user would return the cached user with the previous URL.
  user_cache_.erase(user_id);
  return require_user(user_id);
}

// Reads the table directly, bypassing the cache. People come before agents, each group in rowid
// order.
std::vector<User> Workspace::all_users() {
  std::vector<User> out;
  auto st = db_.prepare(std::string("SELECT ") + kUserColumns + " FROM users ORDER BY is_agent, rowid");
  while (st.step()) out.push_back(read_user(st));
  return out;
}

std::vector<User> Workspace::search_actors(const std::string& query, bool include_agents) {
  std::vector<User> out;
  for (auto& u : all_users()) {
    if (u.is_agent && !include_agents) continue;
    if (contains_folded(u.display_name, query) || contains_folded(u.username, query) ||
        contains_folded(u.email, query))
      out.push_back(u);
    // Since all_users lists people first, agents only get the places people leave: with 20
    // matching people, no agent is returned even when agents are included.
    if (out.size() >= 20) break;
  }
  return out;
}

// Lays the stored values over the defaults, so {"dndStart": "23:00"} changes that one setting and
// the rest keep their default. An unknown user or malformed text gives the plain defaults.
json Workspace::settings(const std::string& user_id) {
  auto st = db_.prepare("SELECT settings FROM users WHERE id = ?");
  st.bind_all(user_id);
  json stored = st.step() ? json::parse(st.text(0), nullptr, false) : json::object();
  json out = default_settings();
  if (stored.is_object())
    for (auto& [k, v] : stored.items()) out[k] = v;
  return out;
}

// Requests use snake_case keys, storage and answers camelCase. Every value is checked before the
// single write, so a valid dnd_start sent with an email_digest_interval of 20 throws and saves
// neither. The merged set is stored whole, defaults included, so a later change of a default does
// not reach a user who has saved settings.
json Workspace::update_settings(const std::string& user_id, const json& changes) {
  if (!changes.is_object()) throw bad_request("expected a JSON object");
  static const std::map<std::string, std::string> keys = {
      {"dnd_enabled", "dndEnabled"},
      {"dnd_start", "dndStart"},
      {"dnd_end", "dndEnd"},
      {"mentions_bypass_dnd", "mentionsBypassDnd"},
      {"show_message_preview", "showMessagePreview"},
      {"email_digest_enabled", "emailDigestEnabled"},
      {"email_digest_interval", "emailDigestInterval"}};
  json current = settings(user_id);
  for (auto& [key, value] : changes.items()) {
    auto it = keys.find(key);
    if (it == keys.end()) continue;  // unknown settings are not ours to keep
    const std::string& name = it->second;
    if (name == "dndStart" || name == "dndEnd") {
      if (!is_time_of_day(value)) throw invalid(key + " must be a time of day HH:MM");
    } else if (name == "emailDigestInterval") {
      // The type test comes first because get<int>() throws the library's own error on a string.
      if (!value.is_number_integer() || !std::set<int>{15, 30, 60, 240}.count(value.get<int>()))
        throw invalid(key + " must be 15, 30, 60 or 240");
    } else if (!value.is_boolean()) {
      throw invalid(key + " must be a boolean");
    }
    current[name] = value;
  }
  mutate([&] { db_.prepare("UPDATE users SET settings = ? WHERE id = ?").bind_all(current.dump(), user_id).run(); });
  return current;
}

// Null stands for an unknown user, no status and malformed text alike.
json Workspace::custom_status(const std::string& user_id) {
  auto st = db_.prepare("SELECT custom_status FROM users WHERE id = ?");
  st.bind_all(user_id);
  if (!st.step() || st.is_null(0)) return nullptr;
  json v = json::parse(st.text(0), nullptr, false);
  return v.is_discarded() ? json(nullptr) : v;
}

// Empty or non-string parts become null, and a status with neither part is cleared: {"text": "",
// "emoji": "x"} stores a null text beside the emoji, while {"text": ""} or a value that is not an
// object removes the status.
json Workspace::set_custom_status(const std::string& user_id, const json& status) {
  json stored = nullptr;
  if (status.is_object()) {
    auto pick = [&](const char* k) -> json {
      auto it = status.find(k);
      if (it == status.end() || !it->is_string()) return nullptr;
      std::string s = it->get<std::string>().substr(0, 200);
      return s.empty() ? json(nullptr) : json(s);
    };
    json emoji = pick("emoji"), text = pick("text");
    if (!emoji.is_null() || !text.is_null()) stored = {{"text", text}, {"emoji", emoji}};
  }
  db_.prepare("UPDATE users SET custom_status = ? WHERE id = ?")
      .bind_all(stored.is_null() ? std::optional<std::string>() : std::optional<std::string>(stored.dump()), user_id)
      .run();
  return stored;
}

std::vector<std::string> Workspace::contacts(const std::string& user_id) {
  std::vector<std::string> out;
  auto st = db_.prepare(
      "SELECT DISTINCT o.user_id FROM memberships m JOIN memberships o ON o.channel_id = m.channel_id "
      "WHERE m.user_id = ?");
  st.bind_all(user_id);
  while (st.step()) out.push_back(st.text(0));
  // The join pairs the user's own memberships with themselves, so this adds the user only when
  // they belong to no channel.
  if (std::find(out.begin(), out.end(), user_id) == out.end()) out.push_back(user_id);
  return out;
}

}  // namespace velnix::dev
