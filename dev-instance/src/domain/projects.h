// Agent projects: the plan an agent proposes in a channel, its approval, and its tickets
// moving on step by step until the project ends. At most one project per channel is under
// way (awaiting approval, running or paused); finished ones stay as the channel's history.
// Every change reaches the channel's members as an "activity_update" event, stored in the
// channel's log like any other so a replay tells the same story.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "domain/workspace.h"

namespace velnix::dev {

struct Project {
  std::string id, channel_id, agent_id, creator_id, label, description, status, created_at;
  std::optional<std::string> approved_at, completed_at, plan_message_id;
  std::int64_t revision = 1, steps = 0, pace_ms = 0;
  json tickets;  // with the engine's own keys; see public_tickets
};

class ProjectEngine {
 public:
  /// Time between two steps of a running project unless the control interface says otherwise.
  static constexpr std::int64_t kDefaultPaceMs = 1000;
  /// A project not approved yet whose pace nobody chose: it gets the default on approval.
  static constexpr std::int64_t kPaceNotSet = -1;

  ProjectEngine(Workspace& ws, std::uint64_t random_seed);
  static void ensure_schema(storage::Database& db);

  /// A channel of type "project" for the user, its members and the agent, with the agent’s plan posted
  /// and the project awaiting approval.
  Channel create_project_channel(const std::string& user_id, NewChannel spec, const std::string& agent_id);
  /// The agent's plan in an existing channel (no other project under way there).
  Project propose(const std::string& channel_id, const std::string& agent_id, const std::string& creator_id,
                  const std::string& label, const std::string& description);

  // What members do with the channel's project; 403 for others, 404 for another project,
  // 409 when the project is not in a state that allows it.
  void approve(const std::string& user_id, const std::string& channel_id, const std::string& project_id);
  void modify(const std::string& user_id, const std::string& channel_id, const std::string& project_id);
  void reject(const std::string& user_id, const std::string& channel_id, const std::string& project_id);
  /// Pauses a running project, or starts a paused one again.
  void toggle_pause(const std::string& user_id, const std::string& channel_id, const std::string& project_id);
  void cancel(const std::string& user_id, const std::string& channel_id, const std::string& project_id);

  /// The project under way in the channel, if any.
  std::optional<Project> active(const std::string& channel_id);
  /// Finished projects of the channel, the latest first.
  std::vector<Project> finished(const std::string& channel_id);
  std::vector<Project> all_of(const std::string& channel_id);
  std::optional<Project> find(const std::string& project_id);

  /// Control interface: plays up to `steps` steps now; answers the project.
  Project advance(const std::string& project_id, int steps);
  /// Control interface: time between steps (0: only `advance` moves it). `project_id` empty
  /// sets the pace of projects approved from now on.
  void set_pace(const std::string& project_id, std::int64_t pace_ms);
  /// Puts the running projects back on the scheduler (after a restart).
  void start();

  ordered_json project_json(const Project& p) const;
  ordered_json tickets_json(const Project& p) const;

 private:
  Project require_project(const std::string& user_id, const std::string& channel_id, const std::string& project_id);
  Project read(storage::Statement& st);
  void save(const Project& p);
  void publish(const Project& p);
  void post_plan(Project& p);
  void agent_says(const Project& p, const std::string& text);
  /// One change to one ticket (or the end of the project); false when nothing was left.
  bool play_step(Project& p);
  void finish(Project& p, const std::string& status);
  void schedule_next(const Project& p);

  Workspace& ws_;
  std::mt19937_64 rng_;
  std::int64_t default_pace_ms_ = kDefaultPaceMs;
  // Bumped whenever a project's timer is replaced, so an older pending step does nothing.
  std::map<std::string, std::uint64_t> timer_generation_;
};

}  // namespace velnix::dev
