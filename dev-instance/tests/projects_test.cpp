// Agent projects: the plan posted with a project channel, approval, tickets moving through
// every status to the end, revised and rejected plans, pause and cancel, who may act, the
// endpoints and the demo projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "domain/projects.h"
#include "domain/publisher.h"
#include "seed/seed.h"
#include "storage/schema.h"
#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Tests the project engine at two levels. In World, an engine call publishes events into a
// recording sink and hands its delayed steps to a manual queue, so a test makes a call, plays the
// queue, then reads back events, messages and stored state. The HTTP tests share one server with
// demo data and set the automatic pace to 0, so steps come from the control route. Because that
// server is shared, a test has to leave the demo projects and the global pace as it found them.
struct Recorder : EventSink {
  // The optional last argument is dropped, so a recorded event does not show whether it was set.
  void channel_event(const std::string& c, const ordered_json& e, const std::optional<std::string>&) override {
    events.emplace_back(c, e);
  }
  void user_event(const std::string& u, const ordered_json& e) override { users.emplace_back(u, e); }
  void revoke_channel(const std::string&, const std::string&) override {}
  bool is_online(const std::string&) override { return false; }
  // Pairs of channel or user id and event, in order of arrival; the checks on the first and last
  // update rely on that order.
  std::vector<std::pair<std::string, ordered_json>> events, users;
};

// Delayed work is kept and played by hand, in time order.
struct ManualScheduler {
  // The delay serves to order the entries; no real time passes.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
  // Returns how many callbacks ran, counting those that were queued by other callbacks during the
  // run.
  int run_all() {
    int runs = 0;
    // The cap ends a chain of steps that keeps queuing a successor, so such a bug gives a failed
    // check instead of a hung test.
    while (!pending.empty() && runs < 10000) {
      // Sorted again on each pass because the last callback may have queued more. The stable sort
      // keeps entries with equal delays in the order they were queued.
      std::stable_sort(pending.begin(), pending.end(), [](auto& a, auto& b) { return a.first < b.first; });
      // Taken out of the vector before it is called: the callback may append to pending, which can
      // move the elements and would pull the running function from under itself.
      auto next = std::move(pending.front());
      pending.erase(pending.begin());
      next.second();
      ++runs;
    }
    return runs;
  }
};

// An engine on an in-memory database with demo data. Members are initialised in the order they are
// declared, so moving one can break the setup: the database is filled before the engine is built
// on it.
struct World {
  // The seed varies the engine alone; the demo data has its own fixed seed. Seeding is over when
  // this body runs, so its events do not reach the sink.
  explicit World(std::uint64_t seed = 11) : engine(ws, seed) {
    publisher.set_sink(&sink);
    ws.set_scheduler([this](std::chrono::milliseconds d, std::function<void()> f) { later.pending.emplace_back(d, f); });
    // The four lookups are dereferenced unchecked and so need these usernames in the demo data.
    camille = ws.find_user_by_username("camille")->id;
    julien = ws.find_user_by_username("julien")->id;
    lea = ws.find_user_by_username("lea")->id;
    orion = ws.find_user_by_username("orion")->id;
  }
  storage::Database db{":memory:"};
  Clock clock;
  Publisher publisher{db, 1000};
  Workspace ws{db, clock, publisher};
  // Kept for its side effect: the lambda creates the tables and fills them. It has to stay below
  // ws, which it uses, and above engine.
  bool seeded = [this] {
    storage::ensure_schema(db);
    seed::apply(ws, "demo", 7);
    return true;
  }();
  ProjectEngine engine;
  Recorder sink;
  ManualScheduler later;
  std::string camille, julien, lea, orion;

  // Camille creates the channel, julien is invited and orion is the agent, which makes three
  // members.
  Channel website() {
    NewChannel spec;
    spec.name = "Site vitrine";
    spec.description = "Refonte des pages du site";
    spec.member_ids = {julien};
    return engine.create_project_channel(camille, spec, orion);
  }
  // Gives the activity part of each activity_update sent to this channel, oldest first. Clearing
  // sink.events beforehand limits the result to what follows.
  std::vector<ordered_json> updates(const std::string& channel) {
    std::vector<ordered_json> out;
    for (auto& [c, e] : sink.events)
      if (c == channel && e["type"] == "activity_update") out.push_back(e["activity"]);
    return out;
  }
  // Needs at least one message in the channel, since back() on an empty vector is undefined.
  Message last_message(const std::string& channel) { return messages_of(channel).back(); }
  // Reads as camille, so she has to be a member of the channel, and asks for at most 100 messages.
  std::vector<Message> messages_of(const std::string& channel) {
    return ws.messages(camille, channel, std::nullopt, 100, std::nullopt).messages;
  }
};

// Subtask statuses get a "sub:" prefix to keep them apart from ticket statuses: an open ticket
// with a finished subtask gives "open" and "sub:done".
std::set<std::string> statuses_seen(const std::vector<ordered_json>& updates) {
  std::set<std::string> out;
  for (auto& u : updates)
    for (auto& t : u["tickets"]) {
      out.insert(t["status"].get<std::string>());
      if (t.contains("subtasks"))
        for (auto& s : t["subtasks"]) out.insert("sub:" + s["status"].get<std::string>());
    }
  return out;
}

TEST(Projects, AProjectChannelComesWithTheAgentsPlanAwaitingApproval) {
  World w;
  Channel c = w.website();
  EXPECT_EQ(c.channel_type, "project");
  // Camille, julien and the agent orion.
  EXPECT_EQ(w.ws.member_ids(c.id).size(), 3u);
  auto p = w.engine.active(c.id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->status, "pending_approval");
  EXPECT_EQ(p->label, "Site vitrine");
  json tickets = w.engine.tickets_json(*p);
  int people = 0, with_subtasks = 0;
  for (auto& t : tickets) {
    // The comparison adds 1 for a ticket given to a person and 0 for another, and the next line
    // counts in the same way.
    people += t["assigneeType"] == "human";
    with_subtasks += t.contains("subtasks");
    EXPECT_EQ(t["status"], "open");
    EXPECT_FALSE(t.contains("hiccup"));  // the engine's own plan stays its own
  }
  EXPECT_GT(people, 0);
  // Together with the check above, this asks for a mixed plan: at least one ticket for a person
  // and at least one for somebody else.
  EXPECT_LT(people, static_cast<int>(tickets.size()));
  EXPECT_GT(with_subtasks, 0);

  Message plan = w.last_message(c.id);
  EXPECT_EQ(plan.sender_id, w.orion);
  EXPECT_EQ(plan.message_type, "agent_response");
  EXPECT_EQ(plan.metadata["type"], "project_plan");
  EXPECT_EQ(plan.metadata["project_id"], p->id);
  EXPECT_NE(plan.content.find("Voici mon plan pour **Site vitrine**"), std::string::npos);
  EXPECT_NE(plan.content.find("Développer les pages"), std::string::npos);
  // The plan message carries its buttons in the second block.
  json actions = plan.blocks[1];
  EXPECT_EQ(actions["type"], "actions");
  std::vector<std::string> ids;
  for (auto& b : actions["elements"]) ids.push_back(b["action_id"]);
  // Compared as a vector, so the order of the buttons counts too.
  EXPECT_EQ(ids, (std::vector<std::string>{"approve", "modify", "reject"}));

  auto updates = w.updates(c.id);
  // Creating the channel publishes the plan once; a second update here would mean it was announced
  // twice.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["projectId"], p->id);
  EXPECT_EQ(updates[0]["projectStatus"], "pending_approval");
  EXPECT_EQ(updates[0]["progress"], json({{"done", 0}, {"total", tickets.size()}}));
  // The update carries the same ticket list that the engine gives when asked directly.
  EXPECT_EQ(updates[0]["tickets"], tickets);
  // Both members hear of the new channel.
  std::set<std::string> told;
  for (auto& [u, e] : w.sink.users)
    if (e["type"] == "channel_added") told.insert(u);
  EXPECT_TRUE(told.count(w.camille) && told.count(w.julien));
}

TEST(Projects, AnApprovedProjectGoesThroughEveryTicketStatusToItsEnd) {
  World w;
  Channel c = w.website();
  std::string id = w.engine.active(c.id)->id;
  // Drops the update sent with the plan, so that the first one read below is the approval's.
  w.sink.events.clear();
  // Julien did not create the channel; being a member is enough to approve.
  w.engine.approve(w.julien, c.id, id);
  EXPECT_EQ(w.engine.active(c.id)->status, "in_progress");
  // Each step may queue the next one, so this plays the project from approval to its end.
  EXPECT_GT(w.later.run_all(), 10);

  auto updates = w.updates(c.id);
  ASSERT_GT(updates.size(), 10u);
  EXPECT_EQ(updates.front()["projectStatus"], "in_progress");
  int done_before = 0;
  for (auto& u : updates) {
    int done = u["progress"]["done"];
    // Equal values are allowed, since a ticket can change status without being finished.
    EXPECT_GE(done, done_before);  // progress never goes back
    done_before = done;
  }
  // The sets must match exactly: a status that is missing fails the test, and so does one not
  // listed. The run with the default seed therefore has to pass through a blocked and a failed
  // ticket and still finish.
  EXPECT_EQ(statuses_seen(updates), (std::set<std::string>{"open", "in_progress", "awaiting_human", "blocked", "failed",
                                                           "done", "sub:open", "sub:in_progress", "sub:done"}));
  EXPECT_EQ(updates.back()["projectStatus"], "completed");
  EXPECT_EQ(updates.back()["progress"]["done"], updates.back()["progress"]["total"]);
  // A completed project stops being the channel's active one and is found in the finished list
  // instead.
  EXPECT_FALSE(w.engine.active(c.id));
  auto history = w.engine.finished(c.id);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].status, "completed");
  ordered_json record = w.engine.project_json(history[0]);
  EXPECT_TRUE(record.contains("completedAt"));
  // The agent asked a person for their part, told of the hiccups and of the end.
  std::string said;
  // Messages are joined into one text so that the checks do not depend on which message holds
  // which sentence.
  for (auto& m : w.messages_of(c.id)) said += m.content + "\n";
  EXPECT_NE(said.find("j’ai besoin de vous pour « Valider la maquette »"), std::string::npos);
  EXPECT_NE(said.find("a échoué ; je le reprends"), std::string::npos);
  // The count also fixes the size of this plan at five tickets.
  EXPECT_NE(said.find("est terminé : 5 tickets sur 5"), std::string::npos);
}

TEST(Projects, TheSameSeedGivesTheSamePlanAndTheSameRun) {
  // Builds a fresh World per run, so two runs share nothing but the seed.
  auto run = [](std::uint64_t seed) {
    World w(seed);
    Channel c = w.website();
    std::string id = w.engine.active(c.id)->id;
    w.engine.approve(w.camille, c.id, id);
    w.later.run_all();
    std::vector<json> trace;
    // Converted from ordered_json to json, which sorts the keys, so the traces are compared by
    // content and not by key order.
    for (auto& u : w.updates(c.id)) trace.push_back(json(u));
    return trace;
  };
  auto a = run(3), b = run(3), other = run(4);
  // The updates carry the project id, so equal traces also require ids that repeat from one run to
  // the next.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
}

TEST(Projects, ModifyPostsARevisedPlanAndRejectEndsIt) {
  World w;
  Channel c = w.website();
  // A copy, so the plan as first proposed is still there to compare after modify changes the
  // stored project.
  Project first = *w.engine.active(c.id);
  w.engine.modify(w.camille, c.id, first.id);
  Project revised = *w.engine.active(c.id);
  // A revision keeps the project and its id; the revision number rises and one ticket is added, so
  // a plan of five tickets becomes one of six.
  EXPECT_EQ(revised.id, first.id);
  EXPECT_EQ(revised.status, "pending_approval");
  EXPECT_EQ(revised.revision, 2);
  EXPECT_EQ(revised.tickets.size(), first.tickets.size() + 1);
  Message plan = w.last_message(c.id);
  EXPECT_EQ(plan.metadata["type"], "project_plan");
  EXPECT_EQ(plan.metadata["revision"], 2);
  EXPECT_NE(plan.content.find("plan révisé (version 2)"), std::string::npos);
  EXPECT_NE(plan.content.find("Point d’étape n° 1 avec l’équipe"), std::string::npos);
  // The update sent for the revision must already hold the longer ticket list.
  EXPECT_EQ(w.updates(c.id).back()["tickets"].size(), revised.tickets.size());

  // The id from before the revision still works, and another member than the one who asked for the
  // change may reject.
  w.engine.reject(w.julien, c.id, first.id);
  EXPECT_FALSE(w.engine.active(c.id));
  EXPECT_EQ(w.updates(c.id).back()["projectStatus"], "cancelled");
  // at() throws on an empty list, so a project missing from the history fails the test cleanly.
  EXPECT_EQ(w.engine.finished(c.id).at(0).status, "cancelled");
  EXPECT_TRUE(w.later.pending.empty());  // nothing runs after a rejection
}

TEST(Projects, PauseHoldsTheTicketsUntilResumedAndCancelEndsTheRun) {
  World w;
  Channel c = w.website();
  std::string id = w.engine.active(c.id)->id;
  w.engine.approve(w.camille, c.id, id);
  // Moves the project by direct calls, without playing the queue, so there is a started run to
  // hold.
  w.engine.advance(id, 3);
  w.engine.toggle_pause(w.camille, c.id, id);
  EXPECT_EQ(w.engine.active(c.id)->status, "paused");
  // The step count is the measure for the rest of the test: it must stand still while paused and
  // after the cancel.
  std::int64_t steps = w.engine.active(c.id)->steps;
  w.later.run_all();  // the pending step finds the project paused
  EXPECT_EQ(w.engine.active(c.id)->steps, steps);
  EXPECT_EQ(w.updates(c.id).back()["projectStatus"], "paused");

  w.engine.toggle_pause(w.julien, c.id, id);
  EXPECT_EQ(w.engine.active(c.id)->status, "in_progress");
  // The queue was emptied while the project was paused, so this one entry comes from resuming.
  // Without it the project would stay in progress and not move.
  ASSERT_EQ(w.later.pending.size(), 1u);
  w.later.pending.front().second();
  EXPECT_EQ(w.engine.active(c.id)->steps, steps + 1);

  w.engine.cancel(w.camille, c.id, id);
  EXPECT_FALSE(w.engine.active(c.id));
  EXPECT_EQ(w.updates(c.id).back()["projectStatus"], "cancelled");
  // Steps still queued at the cancel are played here and must leave the count at one more than at
  // the pause.
  w.later.run_all();
  EXPECT_EQ(w.engine.finished(c.id).at(0).steps, steps + 1);
}

TEST(Projects, OnlyMembersActOnTheChannelsOwnProjectInAStateThatAllowsIt) {
  World w;
  Channel c = w.website();
  std::string id = w.engine.active(c.id)->id;
  // Lea is a member here but not in the project channel. Acting through this channel gets her past
  // the membership check, so the 404 below comes from the project belonging elsewhere.
  Channel other = w.ws.create_channel(w.camille, {.name = "ailleurs", .member_ids = {w.lea}});
  // Turns a call into a status: the one in the ApiError if it throws that, otherwise 204.
  // Exceptions of other types pass through and fail the test.
  auto status_of = [](auto&& call) {
    try {
      call();
    } catch (const ApiError& e) {
      return e.status();
    }
    return 204;
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    int status;
  };
  // The cases run in this order on one project, and later ones depend on earlier ones: the refused
  // pause needs the plan still pending, the second approval needs the first, and the second cancel
  // finds the project already ended.
  std::vector<Case> cases = {
      {"non-member approves", [&] { w.engine.approve(w.lea, c.id, id); }, 403},
      {"non-member pauses", [&] { w.engine.toggle_pause(w.lea, c.id, id); }, 403},
      {"project of another channel", [&] { w.engine.approve(w.lea, other.id, id); }, 404},
      {"unknown project", [&] { w.engine.reject(w.camille, c.id, "0000aaaa-0000-4000-8000-000000000000"); }, 404},
      {"pause before approval", [&] { w.engine.toggle_pause(w.camille, c.id, id); }, 409},
      {"approve", [&] { w.engine.approve(w.camille, c.id, id); }, 204},
      {"approve twice", [&] { w.engine.approve(w.julien, c.id, id); }, 409},
      {"modify once running", [&] { w.engine.modify(w.camille, c.id, id); }, 409},
      {"a second project while one is under way", [&] { w.engine.propose(c.id, w.orion, w.camille, "Autre", ""); }, 409},
      {"cancel", [&] { w.engine.cancel(w.julien, c.id, id); }, 204},
      {"cancel twice", [&] { w.engine.cancel(w.julien, c.id, id); }, 409},
  };
  for (auto& k : cases) EXPECT_EQ(status_of(k.call), k.status) << k.what;
}

// ---- over HTTP, on the demo data ---------------------------------------------------------

class ProjectsApiTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so changes made by one test are seen by those after it.
  static void SetUpTestSuite() {
    server = new TestServer();
    camille = server->sign_in("camille");
    julien = server->sign_in("julien");
    lea = server->sign_in("lea");
    bail = server->channel_id("Bail commercial - 12 rue de la Paix");
    board = server->channel_id("Tableau de bord commercial");
    // Steps happen only when a test says so.
    ASSERT_EQ(server->admin_post("/admin/projects/pace?ms=0").status, 200);
  }
  static void TearDownTestSuite() { delete server; }
  // The second part may carry a query string, as the events request does.
  static std::string path(const std::string& channel, const std::string& what) {
    return "/velnix/api/v1/channels/" + channel + "/" + what;
  }
  // For requests that should succeed. A status other than 200 is recorded as a failure but does
  // not stop the test, and the body is still parsed. Tests that expect a refusal call the server
  // directly.
  static json get(const Session& s, const std::string& p) {
    auto res = server->get(p, s.access_token);
    EXPECT_EQ(res.status, 200) << p << " " << res.body;
    return res.json();
  }
  static TestServer* server;
  static Session camille, julien, lea;
  static std::string bail, board;
};
// Static members declared in the class need these definitions to link.
TestServer* ProjectsApiTest::server;
Session ProjectsApiTest::camille, ProjectsApiTest::julien, ProjectsApiTest::lea;
std::string ProjectsApiTest::bail, ProjectsApiTest::board;

TEST_F(ProjectsApiTest, TheDemoHasAPlanAwaitingApprovalARunningProjectAndAHistory) {
  json pending = get(camille, path(bail, "active_project"));
  EXPECT_EQ(pending["project"]["status"], "pending_approval");
  EXPECT_EQ(pending["project"]["label"], "Bail commercial - 12 rue de la Paix");
  EXPECT_EQ(pending["tickets"].size(), 5u);
  // Tickets keep their order in the plan: the third one is the one with subtasks.
  EXPECT_EQ(pending["tickets"][2]["subtasks"].size(), 3u);

  json board_projects = get(camille, path(board, "projects"));
  EXPECT_EQ(board_projects["activeProject"]["status"], "in_progress");
  int done = board_projects["activeProject"]["progress"]["done"];
  // Strictly between none and all, so the demo shows a project that is really halfway.
  EXPECT_GT(done, 0);
  EXPECT_LT(done, board_projects["activeProject"]["progress"]["total"].get<int>());
  std::vector<std::string> history;
  for (auto& p : board_projects["completedProjects"]) {
    // Label and status are joined so that one comparison covers names, outcomes and order, with
    // the November report ahead of October's.
    history.push_back(p["label"].get<std::string>() + " " + p["status"].get<std::string>());
    EXPECT_TRUE(p.contains("completedAt"));
  }
  EXPECT_EQ(history, (std::vector<std::string>{"Migration des indicateurs cancelled",
                                               "Rapport mensuel de novembre completed",
                                               "Rapport mensuel d’octobre completed"}));
  // Nothing the agents said in the demo projects is left unread.
  json unread = get(camille, "/velnix/api/v1/unread_counts")["unreadCounts"];
  EXPECT_EQ(unread[bail], 0);
  EXPECT_EQ(unread[board], 0);
}

TEST_F(ProjectsApiTest, OnlyMembersSeeAndActOnAProject) {
  std::string id = get(camille, path(bail, "active_project"))["project"]["id"];
  // Reading is refused to a non-member just as acting is.
  EXPECT_EQ(server->get(path(bail, "active_project"), lea.access_token).status, 403);
  EXPECT_EQ(server->get(path(bail, "projects"), lea.access_token).status, 403);
  for (const char* action : {"approve_project", "modify_project", "reject_project", "pause_project", "cancel_project"})
    EXPECT_EQ(server->post(path(bail, action), {{"project_id", id}}, lea.access_token).status, 403) << action;
  // Camille is a member, so what fails here is the missing project_id.
  EXPECT_EQ(server->post(path(bail, "approve_project"), json::object(), camille.access_token).status, 422);
  // She belongs to both channels, yet the project is not found through a channel it does not
  // belong to.
  EXPECT_EQ(server->post(path(board, "approve_project"), {{"project_id", id}}, camille.access_token).status, 404);
  // A channel that does not exist gives 404, where one she is not in would give 403.
  EXPECT_EQ(server->get(path("0000aaaa-0000-4000-8000-000000000000", "active_project"), camille.access_token).status, 404);
  // None of the refused calls may have touched the plan, which the demo test also expects to find
  // pending.
  EXPECT_EQ(get(camille, path(bail, "active_project"))["project"]["status"], "pending_approval");
}

TEST_F(ProjectsApiTest, CreateApproveAdvancePauseAndCancelThroughTheEndpoints) {
  std::string nova = server->user_id("nova");
  auto created = server->post("/velnix/api/v1/project_channels",
                              {{"name", " Contrat de prestation "}, {"description", "Un contrat pour le graphiste"},
                               {"agent_id", nova}, {"project_type_id", "legal"}},
                              julien.access_token);
  // Fatal, because what follows reads ids from this body.
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["channelType"], "project");
  // The name was sent with a space at each end and comes back trimmed.
  EXPECT_EQ(created.json()["name"], "Contrat de prestation");
  EXPECT_EQ(created.json()["metadata"]["project_type_id"], "legal");
  // The agent's plan is already posted when the creation is answered, so it counts as the last
  // message.
  EXPECT_EQ(created.json()["lastMessageSenderName"], "Nova");
  std::string channel = created.json()["id"];
  std::string id = get(julien, path(channel, "active_project"))["project"]["id"];

  // A pace chosen before approval is kept: 0, only the control route moves it.
  EXPECT_EQ(server->admin_post("/admin/projects/pace?ms=50").status, 200);
  // Set on the project itself while the global pace is 50 ms, so the two differ when the plan is
  // approved.
  EXPECT_EQ(server->admin_post("/admin/projects/" + id + "/pace?ms=0").json()["paceMs"], 0);
  EXPECT_EQ(server->post(path(channel, "approve_project"), {{"project_id", id}}, julien.access_token).status, 204);
  // Puts back the pace the other tests count on.
  ASSERT_EQ(server->admin_post("/admin/projects/pace?ms=0").status, 200);
  // Had approval taken the 50 ms pace, 300 ms would leave room for six steps; the count must still
  // be 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server->admin_get("/admin/projects?channel_id=" + channel).json()["projects"][0]["steps"], 0);
  auto moved = server->admin_post("/admin/projects/" + id + "/advance?steps=4");
  ASSERT_EQ(moved.status, 200) << moved.body;
  // The total since approval, which equals the four steps asked for because none ran before.
  EXPECT_EQ(moved.json()["steps"], 4);
  EXPECT_EQ(get(julien, path(channel, "active_project"))["project"]["status"], "in_progress");

  EXPECT_EQ(server->post(path(channel, "pause_project"), {{"project_id", id}}, julien.access_token).status, 204);
  EXPECT_EQ(get(julien, path(channel, "active_project"))["project"]["status"], "paused");
  // The control route respects a pause too: it refuses instead of stepping.
  EXPECT_EQ(server->admin_post("/admin/projects/" + id + "/advance").status, 409);
  // The same route resumes a paused project.
  EXPECT_EQ(server->post(path(channel, "pause_project"), {{"project_id", id}}, julien.access_token).status, 204);
  EXPECT_EQ(get(julien, path(channel, "active_project"))["project"]["status"], "in_progress");

  EXPECT_EQ(server->post(path(channel, "cancel_project"), {{"project_id", id}}, julien.access_token).status, 204);
  json after = get(julien, path(channel, "projects"));
  EXPECT_TRUE(after["activeProject"].is_null());
  ASSERT_EQ(after["completedProjects"].size(), 1u);
  EXPECT_EQ(after["completedProjects"][0]["status"], "cancelled");
  // The whole story is in the channel's log for a client that missed it.
  json log = get(julien, path(channel, "events?since_seq=0&limit=500"))["events"];
  std::vector<std::string> states;
  for (auto& e : log)
    if (e["type"] == "activity_update") states.push_back(e["activity"]["projectStatus"]);
  // Creation, approval, four steps, pause, resume and cancel are nine changes, so the bound of
  // eight tolerates one without an update of its own.
  ASSERT_GE(states.size(), 8u);
  EXPECT_EQ(states.front(), "pending_approval");
  EXPECT_EQ(states.back(), "cancelled");
}

TEST_F(ProjectsApiTest, TheControlRoutesNeedTheSecret) {
  // The route that answered 200 to admin_post in the suite setup refuses the bare request.
  auto res = server->raw("POST", "/admin/projects/pace?ms=0", "", {});
  EXPECT_EQ(res.status, 403);
  std::string id = get(camille, path(board, "active_project"))["project"]["id"];
  EXPECT_EQ(server->raw("POST", "/admin/projects/" + id + "/advance", "", {}).status, 403);
  auto listed = server->admin_get("/admin/projects?channel_id=" + board);
  ASSERT_EQ(listed.status, 200);
  // The list covers ended projects as well: one running and three in the history.
  EXPECT_EQ(listed.json()["projects"].size(), 4u);
}

}  // namespace
