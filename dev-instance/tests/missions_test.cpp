// Missions: endpoints and who may reach them, the scripted agent's runs, questions and
// their answers, wake, cancel, channel messages, deliverables, and the signed live stream.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_server.h"
#include "ws_client.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using velnix::dev::realtime::testing::WsClient;
using nlohmann::json;

namespace {

// Plays missions on a test server and checks a run from the places where it shows: the mission
// record, its event stream, the channel and the live socket. create() makes a mission through the
// admin route, advance() moves it on, and the reading helpers fetch its state as Camille. When a
// run stops at a question, pending_interaction() finds it and respond() answers it, after which
// advance() can play on. Some answers, wake-ups and channel messages start another run in the same
// mission, so tests note run_id before acting and compare it afterwards.
constexpr const char* kApi = "/velnix/api/v1/missions/";

// Camille is a member of the missions; Julien is signed in as the outsider unless a test adds him.
// gtest builds a new fixture, and so a new server, for each test.
class MissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camille = server.sign_in("camille");
    julien = server.sign_in("julien");
    aria = server.user_id("aria");
  }

  /// A mission followed by Camille that moves only when advanced.
  json create(json extra = json::object()) {
    json body = {{"title", "Étude de marché"}, {"agent_id", aria}, {"member_ids", {camille.user_id}}, {"pace_ms", 0}};
    // extra wins over the defaults key by key, and a list is replaced whole: member_ids with
    // Camille and Julien takes the place of the list with Camille alone.
    body.update(extra);
    auto res = server.admin_post("/admin/missions", body);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json();
  }
  // The tests rely on the default of 10000 steps being more than a run needs: play stops sooner
  // when the run is done or waits for an answer.
  json advance(const std::string& id, int steps = 10000) {
    auto res = server.admin_post("/admin/missions/" + id + "/advance?steps=" + std::to_string(steps));
    EXPECT_EQ(res.status, 200) << res.body;
    return res.json();
  }
  json record(const std::string& id) { return server.get(kApi + id, camille.access_token).json(); }
  json stream(const std::string& id) { return server.get(kApi + id + "/stream", camille.access_token).json(); }
  json events_of(const std::string& id) { return stream(id)["events"]; }
  /// The open question of the mission, from its stream.
  json pending_interaction(const std::string& id) {
    // Keeps the last interaction seen and the ids of the resolved ones, then drops the last if it
    // is among them. A question q1 followed by the resolution of q1 gives null; a later,
    // unanswered q2 would be returned.
    json found;
    std::set<std::string> resolved;
    for (auto& e : events_of(id)) {
      if (e["type"] == "interaction_resolved") resolved.insert(e["id"].get<std::string>());
      if (e["type"] == "interaction") found = e["interaction"];
    }
    if (found.is_null() || resolved.count(found["id"].get<std::string>())) return nullptr;
    return found;
  }
  HttpResult respond(const std::string& id, const std::string& interaction, json response) {
    return server.post(kApi + id + "/interactions/" + interaction + "/respond", response, camille.access_token);
  }
  /// Waits for the scheduler to act (channel messages are taken up asynchronously).
  template <typename Pred>
  bool eventually(Pred pred) {
    // At most 100 tries with 30 ms after each, about three seconds plus the time pred() takes; the
    // first try comes at once.
    for (int i = 0; i < 100; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
  // The port follows the last colon of the server's base URL, as the scheme has a colon too: a
  // base ending in :8123 gives 8123.
  unsigned short port() { return static_cast<unsigned short>(std::stoi(server.url("").substr(server.url("").rfind(':') + 1))); }

  TestServer server{InstanceOptions{.seed = "demo", .admin_secret = kAdminSecret}};
  Session camille, julien;
  std::string aria;
};

TEST_F(MissionsTest, OnlyMembersReachAMission) {
  std::string id = create()["id"];
  std::string unknown = "0c0c0c0c-0000-4000-8000-000000000000";
  struct Case {
    const char* method;
    std::string path;
  };
  std::vector<Case> cases = {{"GET", ""},
                             {"GET", "/stream"},
                             {"GET", "/deliverables"},
                             {"POST", "/inputs"},
                             {"POST", "/cancel"},
                             {"POST", "/wake"},
                             {"POST", "/interactions/" + unknown + "/respond"}};
  for (const auto& c : cases) {
    auto call = [&](const std::string& mission, const std::string& token) {
      // The method is wrapped in a string so that == compares text and not pointers.
      return std::string(c.method) == "GET" ? server.get(kApi + mission + c.path, token)
                                            : server.post(kApi + mission + c.path, {{"text", "bonjour"}}, token);
    };
    // Each cause has its own refusal: no membership gives 403, an unknown or malformed mission id
    // 404, a missing token 401. The respond path names an unknown interaction and still gives
    // Julien 403, so membership is decided first.
    EXPECT_EQ(call(id, julien.access_token).status, 403) << c.path;
    EXPECT_EQ(call(unknown, camille.access_token).status, 404) << c.path;
    EXPECT_EQ(call("pas-un-id!", camille.access_token).status, 404) << c.path;
    EXPECT_EQ(call(id, "").status, 401) << c.path;
  }
  EXPECT_EQ(server.get(kApi + id, camille.access_token).status, 200);
}

TEST_F(MissionsTest, RecordStreamAndChannelTellTheSameRun) {
  json created = create({{"brief", "Étudie le marché des vélos cargo."}});
  std::string id = created["id"];
  advance(id, 4);  // claimed, provisioned, running, plan
  json r = record(id);
  EXPECT_EQ(r["corvane_status"], "running");
  json s = stream(id);
  EXPECT_EQ(s["run_id"], r["run_id"]);
  EXPECT_EQ(s["status"], "running");
  EXPECT_NE(s["ws_url"].get<std::string>().find("/cable?streams=signed"), std::string::npos);
  EXPECT_FALSE(s["signed_stream_name"].get<std::string>().empty());
  // Sequence numbers must start at 1 and grow by one without gaps.
  std::int64_t seq = 0;
  for (auto& e : s["events"]) {
    EXPECT_EQ(e["seq"].get<std::int64_t>(), ++seq);
    EXPECT_EQ(e["run_id"], r["run_id"]);
    EXPECT_TRUE(e.contains("at"));
  }
  // The person's brief is part of the story, with its sender, once (not again when the
  // channel message reaches the agent).
  EXPECT_EQ(s["events"][0]["type"], "message");
  EXPECT_EQ(s["events"][0]["by"], camille.user_id);
  // The channel copy of the brief reaches the agent asynchronously; without the pause, a duplicate
  // arriving late would go unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int briefs = 0;
  for (auto& e : events_of(id)) briefs += e.value("by", "") == camille.user_id;
  EXPECT_EQ(briefs, 1);
  // The channel is a mission channel created by the agent, its status in the metadata.
  json snapshot = server.get("/velnix/api/v1/channels/" + r["channel_id"].get<std::string>(), camille.access_token).json();
  EXPECT_EQ(snapshot["channel"]["channelType"], "mission");
  EXPECT_EQ(snapshot["channel"]["creatorId"], aria);
  EXPECT_EQ(snapshot["channel"]["metadata"]["mission"]["corvane_status"], "running");
  EXPECT_EQ(snapshot["channel"]["metadata"]["mission"]["mission_id"], id);
}

TEST_F(MissionsTest, AFullRunMirrorsItsWordsAndDeliversRealFiles) {
  json created = create({{"site_url", "https://site.demo.velnix.local"}});
  std::string id = created["id"];
  json end = advance(id);
  EXPECT_EQ(end["status"], "done");
  std::set<std::string> types;
  int errors = 0;
  for (auto& e : events_of(id)) {
    types.insert(e["type"].get<std::string>());
    // On an event without is_error the lookup yields null, which does not equal true, so a missing
    // flag is not counted as an error.
    if (e["type"] == "tool_result" && e["is_error"] == true) ++errors;
  }
  for (const char* t : {"status", "thinking", "tool", "tool_result", "subagent", "todos", "metrics", "message", "result",
                        "email", "pulse_reply"})
    EXPECT_TRUE(types.count(t)) << t;
  EXPECT_GE(errors, 1);
  // Agent messages and the result are channel messages of type agent_response.
  json page = server.get("/velnix/api/v1/channels/" + created["channel_id"].get<std::string>() + "/messages",
                         camille.access_token).json();
  int agent_messages = 0;
  for (auto& m : page["messages"]) agent_messages += m["messageType"] == "agent_response";
  EXPECT_EQ(agent_messages, 3);
  json deliverables = server.get(kApi + id + "/deliverables", camille.access_token).json();
  EXPECT_EQ(deliverables["site_url"], "https://site.demo.velnix.local");
  ASSERT_EQ(deliverables["files"].size(), 3u);
  for (auto& f : deliverables["files"]) {
    EXPECT_GT(f["byte_size"].get<int>(), 0);
    auto page = server.get("/documents/files/" + f["id"].get<std::string>());
    EXPECT_EQ(page.status, 200) << f.dump();
  }
  EXPECT_EQ(server.get(kApi + id + "/deliverables", julien.access_token).status, 403);
}

TEST_F(MissionsTest, AnswersAreCheckedAgainstTheQuestion) {
  struct Case {
    const char* kind;
    json bad, good;
    // Whether the answer starts a new run instead of continuing the one that asked.
    bool new_run;
  };
  // Each bad answer breaks the rule of its kind: confirm gets an option that is not offered,
  // choice two picks, multi_choice none, question only blanks, and link a selection in place of
  // text.
  std::vector<Case> cases = {
      {"confirm", {{"selected", {"peut-être"}}}, {{"selected", {"yes"}}, {"text", "oui"}}, false},
      {"choice", {{"selected", {"synthese", "rapport"}}}, {{"selected", {"rapport"}}}, false},
      {"multi_choice", {{"selected", json::array()}}, {{"selected", {"support", "prix"}}}, false},
      {"question", {{"text", "   "}}, {{"text", "N’oublie pas Acme"}}, true},
      {"link", {{"selected", {"yes"}}}, {{"text", "https://exemple.fr/reference"}}, true},
  };
  for (const auto& c : cases) {
    std::string id = create({{"asks", {c.kind}}})["id"];
    EXPECT_EQ(advance(id)["status"], "needs_input") << c.kind;
    json interaction = pending_interaction(id);
    ASSERT_FALSE(interaction.is_null()) << c.kind;
    // Read before answering, as answers to question and link move the mission to another run,
    // while the other kinds stay in the one that asked.
    std::string before = record(id)["run_id"];
    EXPECT_EQ(respond(id, interaction["id"], c.bad).status, 422) << c.kind;
    auto ok = respond(id, interaction["id"], c.good);
    ASSERT_EQ(ok.status, 200) << c.kind << ok.body;
    EXPECT_TRUE(ok.json()["resumed"].get<bool>()) << c.kind;
    EXPECT_EQ(ok.json()["run_id"] != before, c.new_run) << c.kind;
    EXPECT_EQ(ok.json()["run_id"], record(id)["run_id"]) << c.kind;
    // A question takes one valid answer: the refused bad one did not use it up, but the good one
    // did.
    EXPECT_EQ(respond(id, interaction["id"], c.good).status, 409) << c.kind;
    // The answered run plays on to its end.
    EXPECT_EQ(advance(id)["status"], "done") << c.kind;
  }
  std::string id = create({{"asks", {"confirm"}}})["id"];
  advance(id);
  EXPECT_EQ(respond(id, "0c0c0c0c-0000-4000-8000-000000000000", {{"selected", {"yes"}}}).status, 404);
}

TEST_F(MissionsTest, CancelEndsTheRunAndItsQuestions) {
  std::string id = create({{"asks", {"confirm"}}})["id"];
  advance(id);
  // Must be read before the cancel, while the question is still open; its id is used afterwards to
  // show that a late answer gets 409.
  json interaction = pending_interaction(id);
  auto cancelled = server.post(kApi + id + "/cancel", json::object(), camille.access_token);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(record(id)["corvane_status"], "cancelled");
  EXPECT_EQ(respond(id, interaction["id"], {{"selected", {"yes"}}}).status, 409);
  EXPECT_EQ(advance(id)["played"], 0);
  EXPECT_EQ(server.post(kApi + id + "/cancel", json::object(), camille.access_token).status, 409);
}

TEST_F(MissionsTest, WakeStartsANewRunOnlyOnceTheLastEnded) {
  std::string id = create()["id"];
  // Four steps leave the run going, so the wake below finds it busy and must return the current
  // run id instead of starting another.
  advance(id, 4);
  auto busy = server.post(kApi + id + "/wake", json::object(), camille.access_token).json();
  EXPECT_FALSE(busy["woken"].get<bool>());
  EXPECT_EQ(busy["run_id"], record(id)["run_id"]);
  advance(id);
  std::string first_run = record(id)["run_id"];
  auto woken = server.post(kApi + id + "/wake", {{"text", "Ajoute les prix de 2025"}}, camille.access_token).json();
  EXPECT_TRUE(woken["woken"].get<bool>());
  EXPECT_NE(woken["run_id"], first_run);
  EXPECT_EQ(woken["status"], "queued");
  EXPECT_EQ(advance(id)["status"], "done");
  // Both runs' events stay, each with its own run id.
  std::set<std::string> runs;
  for (auto& e : events_of(id)) runs.insert(e["run_id"].get<std::string>());
  // Comparing whole sets shows that the first run's events were kept and that no third run
  // appeared.
  EXPECT_EQ(runs, (std::set<std::string>{first_run, woken["run_id"].get<std::string>()}));
}

TEST_F(MissionsTest, WritingInAFinishedMissionRestartsIt) {
  json created = create();
  std::string id = created["id"];
  advance(id);
  std::string first_run = record(id)["run_id"];
  auto sent = server.post("/velnix/api/v1/channels/" + created["channel_id"].get<std::string>() + "/messages",
                          {{"content", "Peux-tu ajouter un concurrent ?"}}, camille.access_token);
  ASSERT_EQ(sent.status, 201) << sent.body;
  // Waits for the new run before reading the stream; the check is fatal, since without that run
  // the message cannot be expected there.
  ASSERT_TRUE(eventually([&] { return record(id)["run_id"] != first_run; }));
  json events = stream(id)["events"];
  bool heard = false;
  for (auto& e : events)
    heard |= e["type"] == "message" && e.value("role", "") == "user" && e["message"] == "Peux-tu ajouter un concurrent ?";
  EXPECT_TRUE(heard);
}

TEST_F(MissionsTest, StatusChangesReachMembersAsChannelUpdates) {
  json created = create();
  std::string channel = created["channel_id"];
  // Noted before the single step, so the events read afterwards include its status change.
  auto before = server.get("/velnix/api/v1/channels/" + channel, camille.access_token).json()["eventsSeq"].get<std::int64_t>();
  advance(created["id"], 1);  // claimed
  auto page = server.get("/velnix/api/v1/channels/" + channel + "/events?since_seq=" + std::to_string(before),
                         camille.access_token).json();
  ASSERT_FALSE(page["events"].empty());
  json last = page["events"].back();
  EXPECT_EQ(last["type"], "channel_updated");
  EXPECT_EQ(last["channel"]["metadata"]["mission"]["corvane_status"], "claimed");
}

TEST_F(MissionsTest, TheSameSeedPlaysTheSameMission) {
  // Removes the time stamps, which differ between two servers; everything else must be equal, run
  // ids and order included.
  auto strip = [](json events) {
    for (auto& e : events) e.erase("at");
    return events;
  };
  std::string id = create({{"asks", {"choice"}}})["id"];
  advance(id);
  TestServer other{InstanceOptions{.seed = "demo", .admin_secret = kAdminSecret}};
  // Repeats the defaults of create(), which works on the fixture's server only; the two must stay
  // alike for the runs to match. The user ids were read from the first server and are used on the
  // second, which relies on the shared seed.
  json body = {{"title", "Étude de marché"}, {"agent_id", aria}, {"member_ids", {camille.user_id}}, {"pace_ms", 0},
               {"asks", {"choice"}}};
  std::string twin = other.admin_post("/admin/missions", body).json()["id"];
  other.admin_post("/admin/missions/" + twin + "/advance?steps=10000");
  EXPECT_EQ(twin, id);
  EXPECT_EQ(strip(other.admin_get("/admin/missions/" + twin + "/events").json()["events"]),
            strip(server.admin_get("/admin/missions/" + id + "/events").json()["events"]));
}

// ---- the live stream ----------------------------------------------------------------

std::string pubsub_identifier(const std::string& name) {
  return json{{"channel", "$pubsub"}, {"signed_stream_name", name}}.dump();
}

/// The next frame that is neither a ping nor the welcome.
json next_frame(WsClient& ws) {
  for (;;) {
    auto text = ws.next_non_ping();
    // Without a frame the caller gets null, whose type equals no expected string, so the caller's
    // check fails.
    if (!text) return nullptr;
    json frame = json::parse(*text);
    if (frame.value("type", "") != "welcome") return frame;
  }
}

TEST_F(MissionsTest, ASignedNameOpensTheLiveStreamAndNothingElseDoes) {
  std::string id = create()["id"];
  advance(id, 2);
  json s = stream(id);
  std::string name = s["signed_stream_name"];

  WsClient ws(port(), "/cable?streams=signed&token=");
  ws.subscribe(pubsub_identifier(name));
  json confirm = next_frame(ws);
  EXPECT_EQ(confirm["type"], "confirm_subscription");
  // The recent events come first, so nothing between snapshot and subscription is lost.
  json first = next_frame(ws);
  EXPECT_EQ(first["message"]["seq"], 1);
  // Skips the rest of the replay: one frame is read for each event in the snapshot, the first
  // having been taken above.
  for (std::size_t i = 1; i < s["events"].size(); ++i) next_frame(ws);
  advance(id, 1);
  json live = next_frame(ws);
  // The live event continues the numbering: after a replay of 1 to n it has n + 1, with no gap and
  // no repeat.
  EXPECT_EQ(live["message"]["seq"].get<std::int64_t>(), s["events"].size() + 1);
  EXPECT_EQ(live["message"]["run_id"], s["run_id"]);

  // Forged, altered or borrowed names are refused.
  std::string other_mission = create({{"title", "Autre mission"}})["id"];
  std::string other_name = stream(other_mission)["signed_stream_name"];
  std::string altered = name;
  // Makes sure that one character changes: an A becomes B, anything else becomes A.
  altered[2] = altered[2] == 'A' ? 'B' : 'A';
  // Joins the first part of one name to the end of another: X--1 and Y--2 give X--2. Both parts
  // are genuine but do not belong together, so the server has to check that the one matches the
  // other.
  std::string swapped = other_name.substr(0, other_name.find("--")) + name.substr(name.find("--"));
  for (const std::string& bad : {altered, swapped, std::string("mission:") + id, std::string("")}) {
    WsClient intruder(port(), "/cable?streams=signed&token=");
    intruder.subscribe(pubsub_identifier(bad));
    EXPECT_EQ(next_frame(intruder)["type"], "reject_subscription") << bad;
  }
  // An anonymous socket reaches nothing but signed streams.
  WsClient anonymous(port(), "/cable?streams=signed&token=");
  anonymous.subscribe(R"({"channel":"Velnix::PresenceChannel"})");
  EXPECT_EQ(next_frame(anonymous)["type"], "reject_subscription");
  // Without the marker, a socket without token is still refused as before.
  WsClient refused(port(), "/cable?token=");
  EXPECT_EQ(next_frame(refused)["type"], "disconnect");
}

TEST_F(MissionsTest, ANameStopsWorkingOnceItsUserLeftTheChannel) {
  json created = create({{"member_ids", {camille.user_id, julien.user_id}}});
  // The name is issued while Julien is still a member; the refusal below shows that membership is
  // looked up again when he subscribes.
  std::string name = server.get(kApi + created["id"].get<std::string>() + "/stream", julien.access_token).json()["signed_stream_name"];
  auto removed = server.raw("DELETE", "/admin/memberships?channel_id=" + created["channel_id"].get<std::string>() +
                                          "&user_id=" + julien.user_id, "", {{"X-Admin-Secret", kAdminSecret}});
  ASSERT_EQ(removed.status / 100, 2) << removed.body;
  WsClient ws(port(), "/cable?streams=signed&token=");
  ws.subscribe(pubsub_identifier(name));
  EXPECT_EQ(next_frame(ws)["type"], "reject_subscription");
}

TEST_F(MissionsTest, ControlRoutesNeedTheAdminSecret) {
  std::string id = create()["id"];
  for (const std::string& path : std::vector<std::string>{"/admin/missions", "/admin/missions/" + id + "/advance",
                                                          "/admin/missions/" + id + "/drop"}) {
    // The request carries no X-Admin-Secret header, hence the 403 on each path.
    auto res = server.raw("POST", path, "{}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(res.status, 403) << path;
  }
  auto forced = server.admin_post("/admin/missions/" + id + "/status", {{"status", "needs_input"}});
  EXPECT_EQ(forced.json()["status"], "needs_input");
  EXPECT_EQ(server.admin_post("/admin/missions/" + id + "/status", {{"status", "perdu"}}).status, 422);
}

}  // namespace
