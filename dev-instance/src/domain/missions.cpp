/*
 * Plays missions as stored lists of steps, one step at a time, by timer or on request. Each action
 * loads a `Mission` copy, alters it inside `change`, writes it back with `save` and then calls
 * `schedule` if the run may go on. `play_step` turns a step into events, channel messages,
 * questions or files, while `start_run` replaces the script when a member's request or answer
 * opens a new run. Events are stored and queued by `emit`, and reach the sink only after the
 * outermost `change` succeeds. `timers_` holds a ticket per mission, so a newer timer cancels an
 * older one.
 */
#include "domain/missions.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "core/ids.h"

namespace velnix::dev {
namespace {

// `read_mission` reads these by position and `create` binds its values in the same order, so a
// column added or moved here must be changed in both.
constexpr const char* kMissionColumns =
    "id, channel_id, agent_id, title, status, run_id, run_number, script, step, pace_ms, events_seq, seed, site_url, "
    "created_at";
// Events a new subscription receives at once: enough to cover the moment between the
// client's snapshot and its subscription; identities make repeats harmless.
constexpr int kBacklogEvents = 100;
// Counted in bytes of UTF-8, so accented text reaches the limit with fewer characters.
constexpr std::size_t kMaxAnswerBytes = 10000;

const std::set<std::string>& dormant_statuses() {
  static const std::set<std::string> s = {"done", "failed", "cancelled"};
  return s;
}

// In these statuses no timer plays steps; "harvested" is not among them, so such a run can still
// play on or be cancelled.
bool is_dormant(const std::string& status) { return dormant_statuses().count(status) > 0; }
// A run that has ended (or is wrapping up) is restarted by a new request.
bool is_continuable(const std::string& status) { return is_dormant(status) || status == "harvested"; }

// A script that cannot be parsed becomes an empty list, which leaves the mission readable with
// nothing more to play.
Mission read_mission(storage::Statement& st) {
  Mission m;
  m.id = st.text(0);
  m.channel_id = st.text(1);
  m.agent_id = st.text(2);
  m.title = st.text(3);
  m.status = st.text(4);
  m.run_id = st.text(5);
  m.run_number = st.integer(6);
  m.script = json::parse(st.text(7), nullptr, false);
  if (!m.script.is_array()) m.script = json::array();
  m.step = st.integer(8);
  m.pace_ms = st.integer(9);
  m.events_seq = st.integer(10);
  // `create` stores the unsigned seed as a signed integer; casting back restores the same bits,
  // even for a seed that was stored as negative.
  m.seed = static_cast<std::uint64_t>(st.integer(11));
  m.site_url = st.opt_text(12);
  m.created_at = st.text(13);
  return m;
}

// Puts an answer into words for the next run's script and the event log. A text wins; otherwise
// the chosen values are replaced by their option labels and joined. With options a = "Plan A" and
// b = "Plan B", selecting both gives "Plan A, Plan B". A confirm without options keeps the bare
// "yes" or "no".
std::string answer_text(const json& interaction, const json& response) {
  if (response.contains("text") && response["text"].is_string()) return response["text"].get<std::string>();
  std::string out;
  for (const auto& value : response.value("selected", json::array())) {
    std::string label = value.get<std::string>();
    for (const auto& option : interaction.value("options", json::array()))
      if (option.value("value", "") == label) label = option.value("label", label);
    out += (out.empty() ? "" : ", ") + label;
  }
  return out;
}

/// 422 unless the response fits the question: the offered values, or a text.
void check_response(const json& interaction, const json& response) {
  // Runs before anything is written, so a refused response leaves the question pending and the
  // member can answer again.
  if (!response.is_object()) throw invalid("the response must be an object");
  std::string kind = interaction.value("kind", "");
  if (kind == "question" || kind == "link") {
    auto text = response.find("text");
    if (text == response.end() || !text->is_string()) throw invalid("text is required");
    const auto& t = text->get_ref<const std::string&>();
    if (t.find_first_not_of(" \t\r\n") == std::string::npos) throw invalid("text must not be blank");
    if (t.size() > kMaxAnswerBytes) throw invalid("text is too long");
    return;
  }
  auto selected = response.find("selected");
  if (selected == response.end() || !selected->is_array() || selected->empty())
    throw invalid("selected must list the chosen values");
  std::set<std::string> offered, chosen;
  if (kind == "confirm") {
    // A confirm need not carry options, so its two values are fixed here.
    offered = {"yes", "no"};
  } else {
    for (const auto& option : interaction.value("options", json::array())) offered.insert(option.value("value", ""));
  }
  for (const auto& v : *selected) {
    if (!v.is_string() || !offered.count(v.get<std::string>())) throw invalid("selected holds a value not offered");
    // Selecting ["a", "a"] fails on the second entry instead of being counted as one choice.
    if (!chosen.insert(v.get<std::string>()).second) throw invalid("selected holds a value twice");
  }
  // Whether several values may be chosen comes from the `multi` flag of the question, not from its
  // kind.
  bool multi = interaction.value("multi", false);
  if (!multi && chosen.size() != 1) throw invalid("exactly one value may be chosen");
  // A selection may come with a text, absent or null being fine; the type is checked because
  // `answer_text` looks at it too.
  if (auto text = response.find("text"); text != response.end() && !text->is_string() && !text->is_null())
    throw invalid("text must be a string");
}

}  // namespace

bool is_mission_status(const std::string& status) {
  static const std::set<std::string> s = {"queued",      "claimed",   "provisioned", "running", "needs_input",
                                          "harvested",   "done",      "failed",      "cancelled"};
  return s.count(status) > 0;
}

MissionEngine::MissionEngine(Workspace& ws, std::uint64_t random_seed)
    : ws_(ws), random_seed_(random_seed), signer_(ws.db()) {}

// Runs `fn` as one workspace mutation and hands the queued events to the sink afterwards. Calls
// may nest: `depth_` makes the outermost one deliver, so listeners never hear of a half-made
// change.
template <typename Fn>
void MissionEngine::change(Fn&& fn) {
  // Events go out once the change is committed, like the workspace's own.
  ++depth_;
  try {
    ws_.mutate(fn);
  } catch (...) {
    // A failed change must not announce its events. An inner failure leaves the queue to the outer
    // call, which clears it if the exception gets that far.
    if (--depth_ == 0) pending_.clear();
    throw;
  }
  if (--depth_ > 0) return;
  // The queue is emptied before delivery, so a sink that calls back into the engine starts with a
  // clean one and no event is sent twice.
  auto out = std::move(pending_);
  pending_.clear();
  // Without a sink the events are not sent, but their rows in mission_events remain and can still
  // be read.
  if (sink_)
    for (const auto& p : out) sink_->mission_event(p.stream, p.event);
}

void MissionEngine::start() {
  // Runs pick up at their stored step; `schedule` itself passes over missions that are ended,
  // waiting or without a pace.
  for (const auto& m : all()) schedule(m.id);
}

// ---- reading ------------------------------------------------------------------------

std::optional<Mission> MissionEngine::find(const std::string& mission_id) {
  if (!is_valid_id(mission_id)) return std::nullopt;
  auto st = ws_.db().prepare(std::string("SELECT ") + kMissionColumns + " FROM missions WHERE id = ?");
  st.bind_all(mission_id);
  if (!st.step()) return std::nullopt;
  return read_mission(st);
}

std::optional<Mission> MissionEngine::find_by_channel(const std::string& channel_id) {
  auto st = ws_.db().prepare(std::string("SELECT ") + kMissionColumns + " FROM missions WHERE channel_id = ?");
  st.bind_all(channel_id);
  if (!st.step()) return std::nullopt;
  return read_mission(st);
}

// The id breaks ties between missions created at the same stamp, which keeps the order stable.
std::vector<Mission> MissionEngine::all() {
  std::vector<Mission> out;
  auto st = ws_.db().prepare(std::string("SELECT ") + kMissionColumns + " FROM missions ORDER BY created_at, id");
  while (st.step()) out.push_back(read_mission(st));
  return out;
}

Mission MissionEngine::require_mission(const std::string& mission_id) {
  auto m = find(mission_id);
  if (!m) throw not_found("mission");
  return *m;
}

Mission MissionEngine::require_visible(const std::string& mission_id, const std::string& user_id) {
  // Access follows the mission's channel: whoever may read the channel may see the mission. An
  // unknown mission is reported before access is checked.
  Mission m = require_mission(mission_id);
  ws_.require_readable(m.channel_id, user_id);
  return m;
}

ordered_json MissionEngine::record_json(const Mission& m) {
  auto agent = ws_.find_user(m.agent_id);
  ordered_json j;
  j["id"] = m.id;
  j["mission_id"] = m.id;
  j["channel_id"] = m.channel_id;
  j["title"] = m.title;
  j["agent_id"] = m.agent_id;
  j["agent_name"] = agent ? agent->display_name : "";
  j["run_id"] = m.run_id;
  j["run_number"] = m.run_number;
  // The same status is given under both keys; change them together.
  j["corvane_status"] = m.status;
  j["status"] = m.status;
  j["site_url"] = m.site_url ? json(*m.site_url) : json(nullptr);
  j["created_at"] = m.created_at;
  return j;
}

std::vector<ordered_json> MissionEngine::events(const std::string& mission_id, std::int64_t after_seq) {
  std::vector<ordered_json> out;
  // The bound is exclusive: passing 12 returns events from 13 on, so a client can pass the last
  // number it has seen.
  auto st = ws_.db().prepare("SELECT payload FROM mission_events WHERE mission_id = ? AND seq > ? ORDER BY seq");
  st.bind_all(mission_id, after_seq);
  while (st.step()) out.push_back(ordered_json::parse(st.text(0)));
  return out;
}

// Joins the stored JSON texts into one array without parsing them. The length check puts a comma
// before each event but the first, and a mission without events gives "[]".
std::string MissionEngine::events_text(const std::string& mission_id) {
  std::string out = "[";
  auto st = ws_.db().prepare("SELECT payload FROM mission_events WHERE mission_id = ? ORDER BY seq");
  st.bind_all(mission_id);
  while (st.step()) {
    if (out.size() > 1) out += ',';
    out += st.text(0);
  }
  return out + "]";
}

ordered_json MissionEngine::deliverables_json(const Mission& m) {
  ordered_json files = ordered_json::array();
  auto st = ws_.db().prepare("SELECT document_id FROM mission_deliverables WHERE mission_id = ? ORDER BY position");
  st.bind_all(m.id);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.text(0));
  // Documents are looked up after the id query has run through. One that is no longer found is
  // left out of the list rather than failing it.
  for (const auto& id : ids) {
    auto d = ws_.documents().find(id);
    if (!d) continue;
    files.push_back({{"id", d->id}, {"name", d->name}, {"path", d->path}, {"byte_size", d->size}, {"content_type", d->content_type}});
  }
  ordered_json j = {{"files", files}};
  j["site_url"] = m.site_url ? json(*m.site_url) : json(nullptr);
  return j;
}

std::string MissionEngine::signed_stream_name(const Mission& m, const std::string& user_id) const {
  return signer_.sign({m.id, user_id});
}

std::optional<MissionStreamGrant> MissionEngine::verify_stream(const std::string& signed_name) {
  // The signature only proves that this instance issued the name; whether the mission still exists
  // and the user is still a member is checked afresh on each call.
  auto grant = signer_.verify(signed_name);
  if (!grant) return std::nullopt;
  auto m = find(grant->mission_id);
  // A name outlives nothing: the user must still belong to the mission's channel.
  if (!m || !ws_.membership(m->channel_id, grant->user_id)) return std::nullopt;
  MissionStreamGrant out{stream_of(m->id), grant->user_id, m->channel_id, {}};
  // With `events_seq` at 250 the backlog is events 151 to 250; with 40 the bound stops at 0 and
  // all of them are sent.
  out.backlog = events(m->id, std::max<std::int64_t>(0, m->events_seq - kBacklogEvents));
  return out;
}

// ---- state changes ------------------------------------------------------------------

void MissionEngine::save(const Mission& m) {
  // Writes the fields that change during a mission. Channel, agent, title, seed and creation time
  // are fixed by `create`. The whole copy is written, so saving an outdated one would undo newer
  // progress.
  ws_.db()
      .prepare("UPDATE missions SET status = ?, run_id = ?, run_number = ?, script = ?, step = ?, pace_ms = ?, "
               "events_seq = ?, site_url = ? WHERE id = ?")
      .bind_all(m.status, m.run_id, m.run_number, m.script.dump(), m.step, m.pace_ms, m.events_seq, m.site_url, m.id)
      .run();
}

// Numbers, stamps, stores and queues an event, and returns it as stored. Call it inside `change`,
// since only that delivers the queue. The counter goes to the mission's row at once, so stored
// numbers and counter agree even before `save`.
ordered_json MissionEngine::emit(Mission& m, ordered_json event) {
  event["seq"] = ++m.events_seq;
  // An event may name its own run: the answer to a question from an earlier run keeps that run's
  // id.
  if (!event.contains("run_id")) event["run_id"] = m.run_id;
  event["at"] = iso8601(ws_.clock().next_stamp());
  ws_.db()
      .prepare("INSERT INTO mission_events (mission_id, seq, run_id, payload) VALUES (?, ?, ?, ?)")
      .bind_all(m.id, m.events_seq, event["run_id"].get<std::string>(), event.dump())
      .run();
  ws_.db().prepare("UPDATE missions SET events_seq = ? WHERE id = ?").bind_all(m.events_seq, m.id).run();
  pending_.push_back({stream_of(m.id), event});
  return event;
}

void MissionEngine::publish_channel_metadata(const Mission& m) {
  auto c = ws_.find_channel(m.channel_id);
  if (!c) return;
  auto agent = ws_.find_user(m.agent_id);
  // Only the "mission" entry is replaced; other metadata of the channel is kept.
  json metadata = c->metadata.is_object() ? c->metadata : json::object();
  metadata["mission"] = {{"mission_id", m.id},
                         {"agent_name", agent ? agent->display_name : ""},
                         {"site_url", m.site_url ? json(*m.site_url) : json(nullptr)},
                         {"corvane_status", m.status}};
  ws_.db().prepare("UPDATE channels SET metadata = ? WHERE id = ?").bind_all(metadata.dump(), m.channel_id).run();
  // The open channel and every member's sidebar follow the status.
  ordered_json event = {{"type", "channel_updated"}, {"channelId", m.channel_id}, {"channel", {{"metadata", metadata}}}};
  ws_.publisher().channel_event(m.channel_id, event);
  for (const auto& member : ws_.member_ids(m.channel_id)) ws_.publisher().user_event(member, event);
}

// Changes the copy in memory, logs the event and updates the channel. The mission's own row gets
// the new status only when the caller runs `save`.
void MissionEngine::set_status(Mission& m, const std::string& status) {
  m.status = status;
  emit(m, {{"type", "status"}, {"status", status}});
  publish_channel_metadata(m);
}

void MissionEngine::mirror(const Mission& m, const std::string& text) {
  auto c = ws_.find_channel(m.channel_id);
  if (!c || c->archived_at) return;  // an archived channel keeps the event, not the copy
  NewMessage message;
  message.content = text;
  // `channel_message` takes up nothing but "text" messages, so the agent's own words do not come
  // back as a request.
  message.message_type = "agent_response";
  ws_.post_message(m.agent_id, m.channel_id, message);
}

void MissionEngine::end_run(Mission& m) {
  // Moving the step past the end keeps the remaining steps from being played. Set the status
  // before calling: it decides whether open questions become "cancelled" or "expired".
  m.step = static_cast<std::int64_t>(m.script.size());
  // Questions of an ended run can no longer be answered.
  ws_.db()
      .prepare("UPDATE mission_interactions SET status = ? WHERE mission_id = ? AND status = 'pending'")
      .bind_all(std::string(m.status == "cancelled" ? "cancelled" : "expired"), m.id)
      .run();
  // Makes the ticket of a timer already waiting out of date, so it does nothing when it fires.
  ++timers_[m.id];
}

// Builds a generator from seed, run number and step alone, so a replay draws the same values. Two
// generators made at the same point give the same sequence. The unsigned arithmetic may wrap
// around, which is well defined.
std::mt19937_64 MissionEngine::run_rng(const Mission& m) const {
  return std::mt19937_64(m.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(m.run_number) * 1000003ULL +
                         static_cast<std::uint64_t>(m.step));
}

std::string MissionEngine::new_run_id(const Mission& m) const {
  auto rng = run_rng(m);
  return seeded_uuid(rng);
}

void MissionEngine::start_run(Mission& m, json script) {
  // A run still open is closed first, so its questions expire and its timer lapses before the new
  // run takes its place. An ended run has been through this already.
  if (!is_dormant(m.status)) end_run(m);
  m.run_number += 1;
  m.step = 0;
  // The id is derived from the run number and the step, so both must be set first.
  m.run_id = new_run_id(m);
  m.script = std::move(script);
  play_step(m);  // "queued" at once, so the answer and the snapshot name the new run
  save(m);
}

// Logs a member's words under the current run. After a restart it must follow `start_run`, or the
// words would be filed under the previous run.
void MissionEngine::hear(Mission& m, const std::string& user_id, const std::string& text, const std::string& message_id) {
  ordered_json event = {{"type", "message"}, {"role", "user"}, {"by", user_id}, {"message", text}};
  if (!message_id.empty()) event["message_id"] = message_id;
  emit(m, event);
}

// Tells whether a channel message is already in the log, by the id that `hear` stored with it.
bool MissionEngine::heard(const Mission& m, const std::string& message_id) {
  auto st = ws_.db().prepare(
      "SELECT 1 FROM mission_events WHERE mission_id = ? AND json_extract(payload, '$.message_id') = ?");
  st.bind_all(m.id, message_id);
  bool found = st.step();
  st.run();
  return found;
}

// Plays the next step on the copy; the caller saves. It returns false when no step is left or
// after a question, which tells `advance` to stop. A step with an unknown "op" is passed over but
// counts as played.
bool MissionEngine::play_step(Mission& m) {
  if (m.step >= static_cast<std::int64_t>(m.script.size())) return false;
  const json step = m.script[static_cast<std::size_t>(m.step)];
  // Counted before the step acts: `end_run` may then move the position to the end, and the id of a
  // question is drawn from the new position, apart from the run id drawn at step 0.
  m.step += 1;
  const std::string op = step.value("op", "");
  if (op == "status") {
    std::string status = step.value("status", "running");
    set_status(m, status);
    // Steps written after a final status are not played.
    if (is_dormant(status)) end_run(m);
  } else if (op == "event") {
    emit(m, ordered_json(step["event"]));
  } else if (op == "say" || op == "result") {
    std::string text = step.value("text", "");
    emit(m, {{"type", op == "say" ? "message" : "result"}, {"role", "assistant"}, {"message", text}});
    mirror(m, text);
  } else if (op == "ask") {
    auto rng = run_rng(m);
    std::string id = seeded_uuid(rng);
    ordered_json interaction = {{"id", id}, {"kind", step.value("kind", "confirm")}, {"prompt", step.value("prompt", "")}};
    if (step.contains("options")) interaction["options"] = step["options"];
    interaction["multi"] = step.value("multi", false);
    interaction["status"] = "pending";
    interaction["run_id"] = m.run_id;
    // The payload keeps the question as asked, with "pending" inside it. The status column is the
    // one that changes later, and `respond` goes by it.
    ws_.db()
        .prepare("INSERT INTO mission_interactions (id, mission_id, run_id, kind, payload, new_run, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind_all(id, m.id, m.run_id, interaction["kind"].get<std::string>(), interaction.dump(),
                  step.value("new_run", false), iso8601(ws_.clock().now()))
        .run();
    emit(m, {{"type", "interaction"}, {"interaction", interaction}});
    // This status holds back both `schedule` and `advance` until an answer, a new run or a forced
    // status changes it.
    set_status(m, "needs_input");
  } else if (op == "deliver") {
    Place folder = ws_.documents().personal_folder(m.agent_id, "Livrables");
    NewDocument spec;
    spec.name = step.value("name", "livrable.txt");
    spec.content_type = step.value("content_type", "text/plain");
    spec.bytes = step.value("body", "");
    spec.place_id = folder.id;
    spec.created_by = m.agent_id;
    Document d = ws_.documents().create(spec);
    // The number of files already delivered is the next position: the first gets 0, and later runs
    // of the mission add to the same list.
    auto count = ws_.db().prepare("SELECT COUNT(*) FROM mission_deliverables WHERE mission_id = ?");
    count.bind_all(m.id);
    count.step();
    std::int64_t position = count.integer(0);
    count.run();
    ws_.db()
        .prepare("INSERT INTO mission_deliverables (mission_id, document_id, position) VALUES (?, ?, ?)")
        .bind_all(m.id, d.id, position)
        .run();
    emit(m, {{"type", "log"}, {"message", "Livrable ajouté : " + d.name}});
  } else if (op == "site") {
    // Set before publishing, because the channel metadata takes the address from this copy.
    m.site_url = step.value("url", "");
    publish_channel_metadata(m);
    emit(m, {{"type", "log"}, {"message", "Site publié : " + *m.site_url}});
  }
  return op != "ask";
}

// ---- what members do ------------------------------------------------------------------

ordered_json MissionEngine::respond(const std::string& mission_id, const std::string& user_id,
                                    const std::string& interaction_id, const json& response) {
  // Reading and writing rights are both checked before the question is looked up.
  Mission m = require_visible(mission_id, user_id);
  ws_.require_writable(m.channel_id, user_id);
  if (!is_valid_id(interaction_id)) throw not_found("interaction");
  // Asking for the mission as well keeps an id from another mission from being answered here.
  auto st = ws_.db().prepare("SELECT payload, status, new_run, run_id FROM mission_interactions WHERE id = ? AND mission_id = ?");
  st.bind_all(interaction_id, m.id);
  if (!st.step()) throw not_found("interaction");
  json interaction = json::parse(st.text(0));
  std::string status = st.text(1);
  bool new_run = st.integer(2) != 0;
  std::string run_id = st.text(3);
  st.run();
  if (status != "pending") throw ApiError(409, "conflict", "this interaction is no longer pending");
  check_response(interaction, response);
  // An answer moves the mission on only if it is waiting and the question belongs to the current
  // run. Otherwise the answer is recorded and `resumed` is false.
  bool waiting = m.status == "needs_input" && run_id == m.run_id;
  bool resumed = false;
  change([&] {
    ws_.db()
        .prepare("UPDATE mission_interactions SET status = 'answered', response = ?, answered_by = ? WHERE id = ?")
        .bind_all(response.dump(), user_id, interaction_id)
        .run();
    emit(m, {{"type", "interaction_resolved"}, {"id", interaction_id}, {"run_id", run_id}});
    if (!waiting) {
      save(m);
      return;
    }
    resumed = true;
    if (new_run) {
      auto rng = run_rng(m);
      json rest = json::array();
      // Copied before `start_run`, which replaces the script. At step 6 of 9, steps 6, 7 and 8 are
      // handed to the follow-up.
      for (auto i = static_cast<std::size_t>(m.step); i < m.script.size(); ++i) rest.push_back(m.script[i]);
      std::string text = answer_text(interaction, response);
      start_run(m, follow_up_script(m.title, text, rng, rest));
      hear(m, user_id, text);
    } else {
      // The same run goes on with the step after the question.
      set_status(m, "running");
    }
    save(m);
  });
  schedule(m.id);
  return {{"run_id", m.run_id}, {"status", m.status}, {"resumed", resumed}};
}

ordered_json MissionEngine::cancel(const std::string& mission_id, const std::string& user_id) {
  Mission m = require_visible(mission_id, user_id);
  ws_.require_writable(m.channel_id, user_id);
  if (is_dormant(m.status)) throw ApiError(409, "conflict", "the mission is not running");
  change([&] {
    // The status comes first, so that `end_run` marks open questions "cancelled" rather than
    // "expired".
    set_status(m, "cancelled");
    end_run(m);
    save(m);
  });
  return {{"run_id", m.run_id}, {"status", m.status}};
}

// Starts a new run on an ended or "harvested" mission. A mission still at work is no error: the
// reply says `woken` false and nothing changes.
ordered_json MissionEngine::wake(const std::string& mission_id, const std::string& user_id,
                                 const std::optional<std::string>& text) {
  Mission m = require_visible(mission_id, user_id);
  ws_.require_writable(m.channel_id, user_id);
  if (!is_continuable(m.status)) return {{"woken", false}, {"run_id", m.run_id}, {"status", m.status}};
  change([&] {
    auto rng = run_rng(m);
    std::string request = text && !text->empty() ? *text : "Reprends la mission et fais le point.";
    start_run(m, follow_up_script(m.title, request, rng));
    // Only words the member gave are logged as theirs. The default request shapes the script but
    // is attributed to nobody.
    if (text && !text->empty()) hear(m, user_id, *text);
    save(m);
  });
  schedule(m.id);
  return {{"woken", true}, {"run_id", m.run_id}, {"status", m.status}};
}

ordered_json MissionEngine::input(const std::string& mission_id, const std::string& user_id, const std::string& text) {
  Mission m = require_visible(mission_id, user_id);
  ws_.require_writable(m.channel_id, user_id);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw invalid("text must not be blank");
  if (text.size() > kMaxAnswerBytes) throw invalid("text is too long");
  change([&] {
    // During a run the text is only logged: the script goes on as it was, and an open question
    // stays pending. Otherwise the text opens a new run.
    if (is_continuable(m.status)) {
      auto rng = run_rng(m);
      start_run(m, follow_up_script(m.title, text, rng));
    }
    hear(m, user_id, text);
    save(m);
  });
  schedule(m.id);
  return {{"run_id", m.run_id}, {"status", m.status}};
}

void MissionEngine::channel_message(const std::string& channel_id, const json& message) {
  const auto& scheduler = ws_.scheduler();
  // The work is deferred, so without a scheduler channel messages have no effect on missions.
  if (!scheduler) return;
  if (message.value("messageType", "") != "text") return;
  if (message.contains("parentId") && !message["parentId"].is_null()) return;  // thread replies stay in threads
  std::string sender = message.value("senderId", ""), text = message.value("content", "");
  std::string message_id = message.value("id", "");
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return;
  // Runs after the message's own change has been published.
  scheduler(std::chrono::milliseconds(0), [this, channel_id, sender, text, message_id] {
    try {
      // Looked up when the callback runs, since the mission may have moved on since the message
      // was posted.
      auto m = find_by_channel(channel_id);
      auto user = ws_.find_user(sender);
      if (!m || !user || user->is_agent || heard(*m, message_id)) return;  // a brief is heard when posted
      bool restart = is_continuable(m->status);
      change([&] {
        if (restart) {
          auto rng = run_rng(*m);
          start_run(*m, follow_up_script(m->title, text, rng));
        }
        hear(*m, sender, text, message_id);
        save(*m);
      });
      schedule(m->id);
    } catch (const std::exception& e) {
      std::cerr << "[dev-instance] mission message failed: " << e.what() << std::endl;
    }
  });
}

// ---- control --------------------------------------------------------------------------

Mission MissionEngine::create(const NewMission& spec) {
  // Agent, title and question kinds are checked before the change opens, so a refused request
  // leaves nothing behind.
  ws_.require_user(spec.agent_id);
  if (spec.title.find_first_not_of(" \t\r\n") == std::string::npos) throw invalid("title must not be blank");
  for (const auto& kind : spec.plan.asks)
    if (!is_interaction_kind(kind)) throw invalid("unknown interaction kind: " + kind);
  Mission m;
  change([&] {
    auto count = ws_.db().prepare("SELECT COUNT(*) FROM missions");
    count.step();
    std::int64_t number = count.integer(0);
    count.run();
    // The seed depends on the start seed and the number of missions before this one: start seed 1
    // with two missions present gives 7919 + 2 + 1 = 7922. Creating missions in the same order
    // thus repeats their seeds.
    m.seed = random_seed_ * 7919ULL + static_cast<std::uint64_t>(number) + 1;
    auto rng = run_rng(m);
    m.id = seeded_uuid(rng);
    // A given id replaces the drawn one after the draw, so the run id and the script come out the
    // same either way.
    if (spec.id) m.id = *spec.id;
    m.agent_id = spec.agent_id;
    m.title = spec.title;
    m.pace_ms = spec.pace_ms;
    m.status = "queued";
    m.run_number = 1;
    m.run_id = seeded_uuid(rng);
    MissionPlan plan = spec.plan;
    plan.topic = spec.title;
    m.script = first_run_script(plan, rng);
    auto agent = ws_.require_user(spec.agent_id);
    NewChannel channel;
    channel.name = spec.title;
    channel.description = "Mission confiée à " + agent.display_name;
    channel.channel_type = "mission";
    channel.member_ids = spec.member_ids;
    channel.mission_context = spec.mission_context;
    channel.metadata = {{"mission",
                         {{"mission_id", m.id}, {"agent_name", agent.display_name}, {"site_url", nullptr}, {"corvane_status", "queued"}}}};
    if (spec.channel_id) {
      auto existing = ws_.find_channel(*spec.channel_id);
      if (!existing || existing->channel_type != "mission") throw invalid("channel_id must name a mission channel");
      m.channel_id = existing->id;
    } else {
      m.channel_id = ws_.create_channel(spec.agent_id, channel).id;
    }
    m.created_at = iso8601(ws_.clock().now());
    // The row must exist before the first `emit`, which updates the event counter in it.
    ws_.db()
        .prepare("INSERT INTO missions (" + std::string(kMissionColumns) + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind_all(m.id, m.channel_id, m.agent_id, m.title, m.status, m.run_id, m.run_number, m.script.dump(), m.step,
                  m.pace_ms, m.events_seq, static_cast<std::int64_t>(m.seed), m.site_url, m.created_at)
        .run();
    for (const auto& [sender, text] : spec.history) {
      // Earlier messages from the agent are logged as its own, and those from anyone else as a
      // member's.
      if (sender == m.agent_id) emit(m, {{"type", "message"}, {"role", "assistant"}, {"message", text}});
      else hear(m, sender, text);
    }
    // The brief is posted in the name of the first member. Logging it with the id of the message
    // lets `heard` recognise it, so it does not count as a new request.
    if (spec.brief && !spec.member_ids.empty()) {
      NewMessage brief;
      brief.content = *spec.brief;
      Message posted = ws_.post_message(spec.member_ids.front(), m.channel_id, brief);
      hear(m, spec.member_ids.front(), *spec.brief, posted.id);
    }
    play_step(m);  // "queued"
    save(m);
  });
  schedule(m.id);
  return m;
}

// Plays up to `steps` steps at once, each in its own change on a fresh copy, so a failure keeps
// the steps before it. A question counts as played and ends the loop: asked for 5 with a question
// third, it returns 3.
int MissionEngine::advance(const std::string& mission_id, int steps) {
  int played = 0;
  for (; played < steps; ++played) {
    Mission m = require_mission(mission_id);
    if (m.status == "needs_input" || m.step >= static_cast<std::int64_t>(m.script.size())) break;
    bool more = true;
    change([&] {
      more = play_step(m);
      save(m);
    });
    if (!more) {
      ++played;
      break;
    }
  }
  // Takes a new ticket if steps remain, so a timer set before these steps does not play one early.
  schedule(mission_id);
  return played;
}

void MissionEngine::set_pace(const std::string& mission_id, std::int64_t pace_ms) {
  Mission m = require_mission(mission_id);
  ws_.db().prepare("UPDATE missions SET pace_ms = ? WHERE id = ?").bind_all(pace_ms, m.id).run();
  // Needed even though `schedule` takes a ticket too: with a pace of 0 it returns before that, and
  // the old timer would still play a step.
  ++timers_[m.id];
  schedule(m.id);
}

void MissionEngine::force_status(const std::string& mission_id, const std::string& status) {
  if (!is_mission_status(status)) throw invalid("unknown mission status");
  Mission m = require_mission(mission_id);
  change([&] {
    set_status(m, status);
    // Forcing a final status also closes the run. Forcing "running" over an open question leaves
    // it pending, but answering it then resumes nothing.
    if (is_dormant(status)) end_run(m);
    save(m);
  });
  schedule(m.id);
}

std::size_t MissionEngine::drop_connections(const std::string& mission_id) {
  Mission m = require_mission(mission_id);
  return sink_ ? sink_->drop_stream(stream_of(m.id)) : 0;
}

// Adds `count` made-up events without touching step or status. All are made in one change, so they
// reach the sink together at the end.
std::int64_t MissionEngine::flood(const std::string& mission_id, int count) {
  Mission m = require_mission(mission_id);
  change([&] {
    for (int i = 0; i < count; ++i) {
      std::int64_t n = m.events_seq + 1;
      // A tool call and the result after it share an id: event 7 is a call and 8 its result, and
      // both round down to 6.
      std::string id = "toolu_flood_" + std::to_string(n - n % 3);
      switch (n % 6) {
        case 0:
          emit(m, {{"type", "thinking"}, {"message", "Réflexion n° " + std::to_string(n) + " : je compare les sources."}});
          break;
        case 1:
          emit(m, {{"type", "tool"}, {"name", "recherche_web"}, {"title", "Recherche n° " + std::to_string(n)},
                   {"input", "{\"q\":\"point " + std::to_string(n) + "\"}"}, {"tool_use_id", id}});
          break;
        case 2:
          // Every other result is an error: event 2 is one, 8 is not, 14 is again.
          emit(m, {{"type", "tool_result"}, {"tool_use_id", id}, {"is_error", n % 12 == 2}, {"summary", "Résultat n° " + std::to_string(n)}});
          break;
        case 3:
          emit(m, {{"type", "message"}, {"role", "assistant"}, {"message", "Étape " + std::to_string(n) + " : **avancée** notée."}});
          break;
        case 4:
          emit(m, {{"type", "metrics"}, {"duration_ms", n * 900}, {"active_ms", n * 600}, {"num_turns", n / 6},
                   {"input_tokens", n * 40}, {"output_tokens", n * 9}});
          break;
        default:
          emit(m, {{"type", "log"}, {"message", "Note technique n° " + std::to_string(n)}});
      }
    }
    save(m);
  });
  return m.events_seq;
}

// Sets the timer for the next step, or none if the mission is missing, waiting, ended, played out
// or has no pace. It is harmless to call after any change, though each call that sets a timer
// starts the wait again.
void MissionEngine::schedule(const std::string& mission_id) {
  const auto& scheduler = ws_.scheduler();
  auto m = find(mission_id);
  if (!scheduler || !m || m->pace_ms <= 0) return;
  if (m->status == "needs_input" || is_dormant(m->status) || m->step >= static_cast<std::int64_t>(m->script.size()))
    return;
  // Only the newest ticket counts. If timer 4 is waiting and a second call takes 5, timer 4 finds
  // a mismatch and leaves.
  std::uint64_t ticket = ++timers_[mission_id];
  // With a pace of 2000 ms, a "status" step waits 1000 and any other 2000.
  const json& next = m->script[static_cast<std::size_t>(m->step)];
  // Status changes come quicker than the work between them.
  std::int64_t delay = next.value("op", "") == "status" ? m->pace_ms / 2 : m->pace_ms;
  // The callback keeps `this`, so the engine must outlive the timers it has set.
  scheduler(std::chrono::milliseconds(delay), [this, mission_id, ticket] {
    if (timers_[mission_id] != ticket) return;
    try {
      Mission current = require_mission(mission_id);
      // Checked again on a fresh copy, because the status may have changed while the timer waited.
      if (current.status == "needs_input" || is_dormant(current.status)) return;
      change([&] {
        play_step(current);
        save(current);
      });
    } catch (const std::exception& e) {
      std::cerr << "[dev-instance] mission step failed: " << e.what() << std::endl;
      // A failed step sets no new timer; the mission rests until something else calls `schedule`.
      return;
    }
    // Each step sets up the next, and the chain ends by itself at a question or at the end of the
    // script.
    schedule(mission_id);
  });
}

}  // namespace velnix::dev
