/*
 * Drives an agent's project from the proposed plan to its end, keeping the whole state in one row
 * of the projects table, tickets included as JSON text. Member actions read the row, check its
 * status, change the copy in memory, then save and publish it inside one mutate call. Approval
 * starts a chain of timers: schedule_next arms one step, its callback calls advance, and advance
 * arms the following one. A generation counter per project decides which timer is live, so code
 * that stops or re-times a project has to bump it. The scheduler must be set before start is
 * called, or nothing is armed.
 */
#include "domain/projects.h"

#include "core/ids.h"
#include "domain/projects_plan.h"

namespace velnix::dev {
namespace {

// read() takes the columns by position, so this order and its indices 0 to 14 must change
// together.
constexpr const char* kColumns =
    "id, channel_id, agent_id, creator_id, label, description, status, created_at, approved_at, completed_at, "
    "plan_message_id, revision, steps, pace_ms, tickets";

// A status outside these three counts as finished. active() and finished() split a channel's
// projects on this test, so a new status lands among the finished ones until it is added here.
bool under_way(const std::string& status) {
  return status == "pending_approval" || status == "in_progress" || status == "paused";
}

ApiError conflict(const std::string& why) { return ApiError(409, "conflict", why); }

// Counts whole tickets: one with two of its three sub-tasks done still adds 0.
std::pair<int, int> progress_of(const json& tickets) {
  int done = 0;
  for (auto& t : tickets) done += t["status"] == "done";
  return {done, static_cast<int>(tickets.size())};
}

std::string mention(const User& u) { return "@[" + u.display_name + "](" + u.id + ")"; }

}  // namespace

ProjectEngine::ProjectEngine(Workspace& ws, std::uint64_t random_seed) : ws_(ws) {
  // The count below needs the table, so the schema comes first.
  ensure_schema(ws_.db());
  // The same seed gives the same plans; the projects already stored move the sequence on,
  // so an engine started over seeded data never draws the seeded projects' ids again.
  auto st = ws_.db().prepare("SELECT COUNT(*) FROM projects");
  st.step();
  auto stored = static_cast<std::uint64_t>(st.integer(0));
  // Unsigned arithmetic wraps, so a large count does no harm. With no stored project the last term
  // is 0.
  rng_.seed(random_seed ^ 0x70726f6a65637473ULL ^ (stored * 0x9e3779b97f4a7c15ULL));
}

// Can run at each start, as both statements do nothing when the table and index exist. For the
// same reason a column added here does not reach a database that already has the table.
void ProjectEngine::ensure_schema(storage::Database& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  agent_id TEXT NOT NULL REFERENCES users(id),
  creator_id TEXT NOT NULL REFERENCES users(id),
  label TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  approved_at TEXT,
  completed_at TEXT,
  plan_message_id TEXT,
  revision INTEGER NOT NULL DEFAULT 1,
  steps INTEGER NOT NULL DEFAULT 0,
  pace_ms INTEGER NOT NULL DEFAULT 0,
  tickets TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS projects_by_channel ON projects (channel_id, created_at);
)sql");
}

Project ProjectEngine::read(storage::Statement& st) {
  Project p;
  p.id = st.text(0);
  p.channel_id = st.text(1);
  p.agent_id = st.text(2);
  p.creator_id = st.text(3);
  p.label = st.text(4);
  p.description = st.text(5);
  p.status = st.text(6);
  p.created_at = st.text(7);
  p.approved_at = st.opt_text(8);
  p.completed_at = st.opt_text(9);
  p.plan_message_id = st.opt_text(10);
  p.revision = st.integer(11);
  p.steps = st.integer(12);
  p.pace_ms = st.integer(13);
  // The false turns parse exceptions off: text that is not JSON gives a discarded value, which the
  // next line replaces with an empty list, so callers can loop over the tickets without a check.
  p.tickets = json::parse(st.text(14), nullptr, false);
  if (!p.tickets.is_array()) p.tickets = json::array();
  return p;
}

// Inserts a new project or updates the stored one with the same id. The update leaves channel,
// agent, creator, label, description and creation time as first written, so changing those in
// memory has no lasting effect. The row keeps its rowid, which all_of() uses to order projects
// created at the same instant.
void ProjectEngine::save(const Project& p) {
  ws_.db()
      .prepare("INSERT INTO projects (id, channel_id, agent_id, creator_id, label, description, status, created_at, "
               "approved_at, completed_at, plan_message_id, revision, steps, pace_ms, tickets) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET status = excluded.status, "
               "approved_at = excluded.approved_at, completed_at = excluded.completed_at, "
               "plan_message_id = excluded.plan_message_id, revision = excluded.revision, steps = excluded.steps, "
               "pace_ms = excluded.pace_ms, tickets = excluded.tickets")
      .bind_all(p.id, p.channel_id, p.agent_id, p.creator_id, p.label, p.description, p.status, p.created_at,
                p.approved_at, p.completed_at, p.plan_message_id, p.revision, p.steps, p.pace_ms, p.tickets.dump())
      .run();
}

std::optional<Project> ProjectEngine::find(const std::string& project_id) {
  if (!is_valid_id(project_id)) return std::nullopt;
  auto st = ws_.db().prepare(std::string("SELECT ") + kColumns + " FROM projects WHERE id = ?");
  st.bind_all(project_id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

std::vector<Project> ProjectEngine::all_of(const std::string& channel_id) {
  std::vector<Project> out;
  auto st = ws_.db().prepare(std::string("SELECT ") + kColumns +
                             " FROM projects WHERE channel_id = ? ORDER BY created_at, rowid");
  st.bind_all(channel_id);
  while (st.step()) out.push_back(read(st));
  return out;
}

// propose() calls this before it inserts, which is what holds a channel to one project under way.
std::optional<Project> ProjectEngine::active(const std::string& channel_id) {
  for (auto& p : all_of(channel_id))
    if (under_way(p.status)) return p;
  return std::nullopt;
}

std::vector<Project> ProjectEngine::finished(const std::string& channel_id) {
  std::vector<Project> out;
  for (auto& p : all_of(channel_id))
    if (!under_way(p.status)) out.push_back(p);
  // Timestamps are compared as text, latest first. A project without a completion time is placed
  // by its creation time, and equal times keep creation order because the sort is stable.
  std::stable_sort(out.begin(), out.end(), [](const Project& a, const Project& b) {
    return a.completed_at.value_or(a.created_at) > b.completed_at.value_or(b.created_at);
  });
  return out;
}

ordered_json ProjectEngine::project_json(const Project& p) const {
  auto [done, total] = progress_of(p.tickets);
  ordered_json j;
  j["id"] = p.id;
  j["label"] = p.label;
  j["status"] = p.status;
  j["progress"] = {{"done", done}, {"total", total}};
  if (p.completed_at) j["completedAt"] = *p.completed_at;
  j["description"] = p.description;
  j["agentId"] = p.agent_id;
  j["revision"] = p.revision;
  j["createdAt"] = p.created_at;
  if (p.approved_at) j["approvedAt"] = *p.approved_at;
  return j;
}

ordered_json ProjectEngine::tickets_json(const Project& p) const { return ordered_json(public_tickets(p.tickets)); }

// Sends the full state each time, not a difference, with the tickets reduced to their public keys.
void ProjectEngine::publish(const Project& p) {
  auto [done, total] = progress_of(p.tickets);
  ws_.publisher().channel_event(p.channel_id, {{"type", "activity_update"},
                                               {"channelId", p.channel_id},
                                               {"activity",
                                                {{"projectId", p.id},
                                                 {"projectLabel", p.label},
                                                 {"projectStatus", p.status},
                                                 {"progress", {{"done", done}, {"total", total}}},
                                                 {"tickets", tickets_json(p)}}}});
}

void ProjectEngine::agent_says(const Project& p, const std::string& text) {
  NewMessage m;
  m.content = text;
  m.message_type = "agent_response";
  m.metadata = {{"type", "project_update"}, {"project_id", p.id}};
  ws_.post_message(p.agent_id, p.channel_id, m);
}

// Sets plan_message_id in memory only, so save() has to follow. For a revised plan the new
// message's id replaces the old one.
void ProjectEngine::post_plan(Project& p) {
  User agent = ws_.require_user(p.agent_id);
  NewMessage m;
  m.content = plan_text(p.label, p.tickets, agent.display_name, p.revision);
  m.message_type = "agent_response";
  m.metadata = {{"type", "project_plan"}, {"project_id", p.id}, {"revision", p.revision}};
  m.blocks = plan_blocks(p.id, p.tickets, agent.display_name);
  p.plan_message_id = ws_.post_message(p.agent_id, p.channel_id, m).id;
}

Project ProjectEngine::propose(const std::string& channel_id, const std::string& agent_id, const std::string& creator_id,
                               const std::string& label, const std::string& description) {
  return ws_.mutate([&] {
    // Checked inside the mutate call, so that the test and the insertion belong to the same
    // change.
    if (active(channel_id)) throw conflict("Un projet est déjà en cours dans ce canal");
    User agent = ws_.require_user(agent_id);
    if (!agent.is_agent || !ws_.membership(channel_id, agent_id)) throw invalid("Choisissez un agent de ce canal");
    Project p;
    p.id = seeded_uuid(rng_);
    p.channel_id = channel_id;
    p.agent_id = agent_id;
    p.creator_id = creator_id;
    p.label = label;
    p.description = description;
    p.status = "pending_approval";
    p.created_at = iso8601(ws_.clock().next_stamp());
    // Not 0, which is a real choice meaning no timer: approve() replaces only this marker with the
    // default pace.
    p.pace_ms = kPaceNotSet;
    p.tickets = plan_tickets(label, description, 1, rng_);
    post_plan(p);
    save(p);
    publish(p);
    return p;
  });
}

Channel ProjectEngine::create_project_channel(const std::string& user_id, NewChannel spec, const std::string& agent_id) {
  // A malformed id skips the lookup and gets the same error as an unknown user or a person.
  auto agent = is_valid_id(agent_id) ? ws_.find_user(agent_id) : std::nullopt;
  if (!agent || !agent->is_agent) throw invalid("Choisissez un agent pour ce projet");
  spec.channel_type = "project";
  // propose() refuses an agent who is not a member of the channel, so the agent has to join at
  // creation.
  spec.member_ids.push_back(agent->id);
  return ws_.mutate([&] {
    Channel c = ws_.create_channel(user_id, spec);
    // propose() enters mutate again inside this one; if it throws, the exception leaves both
    // calls.
    propose(c.id, agent->id, user_id, c.name, c.description.value_or(""));
    return *ws_.find_channel(c.id);
  });
}

Project ProjectEngine::require_project(const std::string& user_id, const std::string& channel_id,
                                       const std::string& project_id) {
  ws_.require_writable(channel_id, user_id);  // members only; 404 for an unknown channel
  auto p = find(project_id);
  // A project of another channel gets the same answer as an unknown id, so belonging to one
  // channel gives no hold on another's project.
  if (!p || p->channel_id != channel_id) throw not_found("project");
  return *p;
}

void ProjectEngine::approve(const std::string& user_id, const std::string& channel_id, const std::string& project_id) {
  ws_.mutate([&] {
    Project p = require_project(user_id, channel_id, project_id);
    if (p.status != "pending_approval") throw conflict("Ce projet n’attend pas d’approbation");
    p.status = "in_progress";
    p.approved_at = iso8601(ws_.clock().now());
    // The marker -1 becomes 1000 unless the default was changed. A pace of 0 set while the plan
    // awaited approval stays 0, and schedule_next() then arms nothing.
    if (p.pace_ms == kPaceNotSet) p.pace_ms = default_pace_ms_;
    User approver = ws_.require_user(user_id);
    agent_says(p, "Merci " + mention(approver) + " ! Je lance le projet **" + p.label + "**.");
    save(p);
    publish(p);
    schedule_next(p);
  });
}

void ProjectEngine::modify(const std::string& user_id, const std::string& channel_id, const std::string& project_id) {
  ws_.mutate([&] {
    Project p = require_project(user_id, channel_id, project_id);
    if (p.status != "pending_approval") throw conflict("Ce projet n’attend pas d’approbation");
    // Going from revision 1 to 2 draws the whole list again, with new ids and hiccups, and one
    // more check-point: five tickets become six. The status stays as it is, so a plan can be
    // revised repeatedly before approval.
    p.revision += 1;
    p.tickets = plan_tickets(p.label, p.description, p.revision, rng_);
    post_plan(p);
    save(p);
    publish(p);
  });
}

void ProjectEngine::reject(const std::string& user_id, const std::string& channel_id, const std::string& project_id) {
  ws_.mutate([&] {
    Project p = require_project(user_id, channel_id, project_id);
    if (p.status != "pending_approval") throw conflict("Ce projet n’attend pas d’approbation");
    agent_says(p, "Entendu, j’abandonne ce plan.");
    finish(p, "cancelled");
  });
}

void ProjectEngine::toggle_pause(const std::string& user_id, const std::string& channel_id,
                                 const std::string& project_id) {
  ws_.mutate([&] {
    Project p = require_project(user_id, channel_id, project_id);
    if (p.status == "in_progress") {
      p.status = "paused";
      ++timer_generation_[p.id];  // the pending step does nothing
    } else if (p.status == "paused") {
      p.status = "in_progress";
    } else {
      throw conflict("Ce projet n’est pas en cours");
    }
    save(p);
    publish(p);
    // Called for both directions: it returns without arming anything when the project was just
    // paused.
    schedule_next(p);
  });
}

void ProjectEngine::cancel(const std::string& user_id, const std::string& channel_id, const std::string& project_id) {
  ws_.mutate([&] {
    Project p = require_project(user_id, channel_id, project_id);
    // Wider than the test in toggle_pause(): a plan still awaiting approval can be cancelled too.
    if (!under_way(p.status)) throw conflict("Ce projet est déjà terminé");
    agent_says(p, "Projet **" + p.label + "** annulé. Les tickets terminés restent acquis.");
    finish(p, "cancelled");
  });
}

// The common end of rejection, cancellation and completion. A cancelled project gets a
// completed_at as well, which finished() sorts by. Bumping the generation disarms the pending
// timer, and callers need no save() or publish() of their own.
void ProjectEngine::finish(Project& p, const std::string& status) {
  p.status = status;
  p.completed_at = iso8601(ws_.clock().now());
  ++timer_generation_[p.id];
  save(p);
  publish(p);
}

// Changes the first ticket that is not done and returns, so tickets are played strictly in order.
// An agent ticket with two sub-tasks and a hiccup takes eight steps: one to open it, two per
// sub-task, one for the hiccup, one to resume and one to close. A person's ticket with two
// sub-tasks takes four.
bool ProjectEngine::play_step(Project& p) {
  for (auto& t : p.tickets) {
    std::string status = t["status"];
    if (status == "done") continue;
    bool for_people = t["assigneeType"] == "human";
    std::string title = t["title"];
    if (status == "open") {
      t["status"] = for_people ? "awaiting_human" : "in_progress";
      if (for_people)
        agent_says(p, mention(ws_.require_user(p.creator_id)) + ", j’ai besoin de vous pour « " + title + " ».");
      return true;
    }
    if (status == "blocked" || status == "failed") {
      t["status"] = "in_progress";
      // Without this mark the hiccup test below would send the ticket back again and it would
      // never close.
      t["hiccupSeen"] = true;
      return true;
    }
    // In progress or awaiting someone: sub-tickets first, one change at a time.
    if (t.contains("subtasks"))
      for (auto& s : t["subtasks"]) {
        if (s["status"] == "done") continue;
        // A person's sub-task goes from open to done in one step; the agent's passes through
        // in_progress and takes two.
        s["status"] = (for_people || s["status"] == "in_progress") ? "done" : "in_progress";
        return true;
      }
    // Reached once the sub-tasks are done, so the hiccup comes just before the ticket would close.
    if (!for_people && t.contains("hiccup") && !t.value("hiccupSeen", false)) {
      t["status"] = t["hiccup"];
      agent_says(p, t["hiccup"] == "failed" ? "Le ticket « " + title + " » a échoué ; je le reprends."
                                            : "Je suis bloqué sur « " + title + " » : j’attends un accès, je réessaie.");
      return true;
    }
    t["status"] = "done";
    return true;
  }
  return false;
}

Project ProjectEngine::advance(const std::string& project_id, int steps) {
  auto found = find(project_id);
  if (!found) throw not_found("project");
  if (found->status != "in_progress") throw conflict("the project is not running");
  Project p = *found;
  // finish() changes the status and so ends the loop: asking for 50 steps when 3 are left plays 3.
  for (int i = 0; i < steps && p.status == "in_progress"; ++i) {
    // One mutate call per step, so each step is saved and published on its own.
    ws_.mutate([&] {
      play_step(p);
      ++p.steps;
      auto [done, total] = progress_of(p.tickets);
      // The step that closes the last ticket also ends the project; no extra step is spent on it.
      if (done == total) {
        agent_says(p, "Le projet **" + p.label + "** est terminé : " + std::to_string(done) + " tickets sur " +
                          std::to_string(total) + ". ✅");
        finish(p, "completed");
      } else {
        save(p);
        publish(p);
      }
    });
  }
  // Replaces a timer still pending, so a manual advance restarts the wait. A completed project
  // gets none.
  schedule_next(p);
  return p;
}

void ProjectEngine::set_pace(const std::string& project_id, std::int64_t pace_ms) {
  if (pace_ms < 0) throw invalid("pace must not be negative");
  if (project_id.empty()) {
    default_pace_ms_ = pace_ms;
    return;
  }
  auto p = find(project_id);
  if (!p) throw not_found("project");
  p->pace_ms = pace_ms;
  ws_.mutate([&] { save(*p); });
  // schedule_next() returns before its own bump when the new pace is 0, and the old timer would
  // then still play a step.
  ++timer_generation_[p->id];
  schedule_next(*p);
}

// Arms the single live timer. If generation 4 is pending, arming makes it 5, and the older
// callback finds 5 instead of 4 and returns. The early return leaves the counter alone, which is
// why code that stops a project bumps it itself.
void ProjectEngine::schedule_next(const Project& p) {
  const auto& later = ws_.scheduler();
  if (!later || p.status != "in_progress" || p.pace_ms <= 0) return;
  std::uint64_t generation = ++timer_generation_[p.id];
  // Copied because p is a reference that may be gone when the callback runs; advance() reads the
  // project afresh from this id.
  std::string id = p.id;
  later(std::chrono::milliseconds(p.pace_ms), [this, id, generation] {
    if (timer_generation_[id] != generation) return;
    try {
      advance(id, 1);
    } catch (const std::exception&) {
      // The project ended or its channel went away meanwhile: nothing left to play.
    }
  });
}

// Paused projects and plans awaiting approval stay still until someone acts. The time already
// waited is not stored, so each project waits its full pace again.
void ProjectEngine::start() {
  auto st = ws_.db().prepare(std::string("SELECT ") + kColumns + " FROM projects WHERE status = 'in_progress'");
  std::vector<Project> running;
  while (st.step()) running.push_back(read(st));
  for (auto& p : running) schedule_next(p);
}

}  // namespace velnix::dev
