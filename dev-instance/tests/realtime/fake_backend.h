// A RealtimeBackend held in memory, for the tests and the conformance server.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "realtime/hub.h"

namespace velnix::dev::realtime::testing {

// Answers the hub's questions about tokens, members, names and custom statuses from maps that a
// test fills through the setters. One mutex guards all of it, so a test can change the data while
// the hub reads it from another thread. The mutex is not recursive: a method that calls another
// one here while holding it would deadlock.
class FakeBackend : public RealtimeBackend {
 public:
  // One user may have several tokens; adding the user again replaces the name.
  void add_user(const std::string& user_id, const std::string& token, const std::string& name) {
    std::lock_guard lock(mutex_);
    tokens_[token] = user_id;
    names_[user_id] = name;
  }
  // Adding a pair twice changes nothing, and neither id has to be known.
  void add_member(const std::string& channel_id, const std::string& user_id) {
    std::lock_guard lock(mutex_);
    members_.emplace(channel_id, user_id);
  }
  /// Channels whose id starts with this prefix admit every user (for large runs).
  void set_open_channel_prefix(std::string prefix) {
    std::lock_guard lock(mutex_);
    open_prefix_ = std::move(prefix);
  }
  /// Tokens "token-<user>" authenticate any user (for large runs).
  void set_accept_any_user(bool accept) {
    std::lock_guard lock(mutex_);
    accept_any_user_ = accept;
  }

  std::optional<std::string> authenticate(const std::string& access_token) override {
    std::lock_guard lock(mutex_);
    // Registered tokens win over the general form below.
    if (auto it = tokens_.find(access_token); it != tokens_.end()) return it->second;
    // "token-u42" gives "u42". The length check refuses a bare "token-", which would give an empty
    // user id.
    if (accept_any_user_ && access_token.rfind("token-", 0) == 0 && access_token.size() > 6)
      return access_token.substr(6);
    return std::nullopt;
  }
  bool is_channel_member(const std::string& user_id, const std::string& channel_id) override {
    std::lock_guard lock(mutex_);
    // Without the empty check the default prefix would match every channel id and admit everybody.
    if (!open_prefix_.empty() && channel_id.rfind(open_prefix_, 0) == 0) return true;
    return members_.count({channel_id, user_id}) > 0;
  }
  /// Every other known user, in id order.
  std::vector<std::string> presence_audience(const std::string& user_id) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is sorted by key, which gives the id order.
    for (const auto& [id, name] : names_)
      if (id != user_id) out.push_back(id);
    return out;
  }
  nlohmann::json actor_summary(const std::string& user_id) override {
    std::lock_guard lock(mutex_);
    auto it = names_.find(user_id);
    // An unknown user gets the id as name.
    return {{"id", user_id}, {"name", it == names_.end() ? user_id : it->second}, {"actorType", "User"}};
  }
  nlohmann::json set_custom_status(const std::string& user_id, const nlohmann::json& status) override {
    std::lock_guard lock(mutex_);
    // Null clears the status, so custom_status then answers null again.
    if (status.is_null()) {
      statuses_.erase(user_id);
      return nullptr;
    }
    return statuses_[user_id] = status;
  }
  nlohmann::json custom_status(const std::string& user_id) override {
    std::lock_guard lock(mutex_);
    auto it = statuses_.find(user_id);
    return it == statuses_.end() ? nlohmann::json(nullptr) : it->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> tokens_;
  std::map<std::string, std::string> names_;
  // Channel first, then user.
  std::set<std::pair<std::string, std::string>> members_;
  std::map<std::string, nlohmann::json> statuses_;
  std::string open_prefix_;
  bool accept_any_user_ = false;
};

}  // namespace velnix::dev::realtime::testing
