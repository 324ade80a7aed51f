// The mission engine: missions followed in channels of type "mission", their runs, the
// events each run publishes, the questions that wait for an answer and the files a
// mission delivers. A scripted agent plays each run step by step on the workspace's
// scheduler (see mission_script.h); every event is stored with its sequence number
// before it is published, so a snapshot and the live stream tell the same story.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/mission_script.h"
#include "domain/mission_signing.h"
#include "domain/workspace.h"

namespace velnix::dev {

struct Mission {
  std::string id, channel_id, agent_id, title, status, run_id, created_at;
  std::optional<std::string> site_url;
  std::int64_t run_number = 1, step = 0, pace_ms = 0, events_seq = 0;
  std::uint64_t seed = 0;
  json script;  // the current run's steps
};

struct NewMission {
  std::string title, agent_id;
  std::vector<std::string> member_ids;  // people who follow it (the agent is added)
  MissionPlan plan;
  std::int64_t pace_ms = 1500;  // 0: moves only when the control interface advances it
  json mission_context;          // {workspaceId, workspaceName, workspaceColor} or null
  std::optional<std::string> brief;  // first message of the channel, from the first member
  // Seeding: a mission channel that exists already, its mission id, and the messages it
  // holds (sender, text) that the mission's story starts with.
  std::optional<std::string> channel_id, id;
  std::vector<std::pair<std::string, std::string>> history;
};

/// Where published mission events and connection drops go (the real-time hub).
class MissionSink {
 public:
  virtual ~MissionSink() = default;
  virtual void mission_event(const std::string& stream, const ordered_json& event) = 0;
  virtual std::size_t drop_stream(const std::string& stream) = 0;
};

/// A verified stream name: which mission, for whom, and its latest events.
struct MissionStreamGrant {
  std::string stream, user_id, channel_id;
  std::vector<ordered_json> backlog;
};

bool is_mission_status(const std::string& status);

class MissionEngine {
 public:
  MissionEngine(Workspace& ws, std::uint64_t random_seed);

  void set_sink(MissionSink* sink) { sink_ = sink; }
  /// Resumes the runs that were under way (at start, once the scheduler is set).
  void start();

  // ---- reading (members of the mission's channel only: 404 unknown, 403 others) --------
  Mission require_visible(const std::string& mission_id, const std::string& user_id);
  std::optional<Mission> find(const std::string& mission_id);
  std::optional<Mission> find_by_channel(const std::string& channel_id);
  std::vector<Mission> all();
  ordered_json record_json(const Mission& m);
  std::vector<ordered_json> events(const std::string& mission_id, std::int64_t after_seq = 0);
  /// Every event of the mission as one JSON array text, as stored (no re-encoding).
  std::string events_text(const std::string& mission_id);
  ordered_json deliverables_json(const Mission& m);
  /// The signed name that opens the mission's live stream for the user.
  std::string signed_stream_name(const Mission& m, const std::string& user_id) const;
  std::optional<MissionStreamGrant> verify_stream(const std::string& signed_name);
  static std::string stream_of(const std::string& mission_id) { return "mission:" + mission_id; }

  // ---- what members do --------------------------------------------------------------
  /// Answers a pending question: {run_id, status, resumed}. 404 unknown, 409 no longer
  /// pending, 422 an answer that does not fit the question.
  ordered_json respond(const std::string& mission_id, const std::string& user_id, const std::string& interaction_id,
                       const json& response);
  ordered_json cancel(const std::string& mission_id, const std::string& user_id);
  /// {woken, run_id, status}: a new run when the last one ended, else the current one.
  ordered_json wake(const std::string& mission_id, const std::string& user_id, const std::optional<std::string>& text);
  ordered_json input(const std::string& mission_id, const std::string& user_id, const std::string& text);
  /// A new message was stored in some channel; a person's words in a mission channel
  /// reach the agent (and restart a mission whose run ended). Deferred to the scheduler.
  void channel_message(const std::string& channel_id, const json& message);

  // ---- control ----------------------------------------------------------------------
  Mission create(const NewMission& spec);
  /// Plays up to `steps` steps now; answers how many ran (it stops at a question or the end).
  int advance(const std::string& mission_id, int steps);
  void set_pace(const std::string& mission_id, std::int64_t pace_ms);
  void force_status(const std::string& mission_id, const std::string& status);
  std::size_t drop_connections(const std::string& mission_id);
  /// Adds `count` events of the usual kinds to the current run at once (load for benchmarks);
  /// answers the mission's last sequence number.
  std::int64_t flood(const std::string& mission_id, int count);

 private:
  struct Published {
    std::string stream;
    ordered_json event;
  };

  /// Runs a change in one transaction; its mission events go out once it is committed.
  template <typename Fn>
  void change(Fn&& fn);
  void save(const Mission& m);
  ordered_json emit(Mission& m, ordered_json event);
  void set_status(Mission& m, const std::string& status);
  void publish_channel_metadata(const Mission& m);
  void mirror(const Mission& m, const std::string& text);
  bool play_step(Mission& m);
  void end_run(Mission& m);
  void start_run(Mission& m, json script);
  /// A person's words reach the agent; `message_id` names the channel message they came in.
  void hear(Mission& m, const std::string& user_id, const std::string& text, const std::string& message_id = "");
  bool heard(const Mission& m, const std::string& message_id);
  void schedule(const std::string& mission_id);
  std::mt19937_64 run_rng(const Mission& m) const;
  std::string new_run_id(const Mission& m) const;
  Mission require_mission(const std::string& mission_id);

  Workspace& ws_;
  std::uint64_t random_seed_;
  StreamSigner signer_;
  MissionSink* sink_ = nullptr;
  std::vector<Published> pending_;
  std::map<std::string, std::uint64_t> timers_;  // mission → ticket of its live timer
  int depth_ = 0;
};

}  // namespace velnix::dev
