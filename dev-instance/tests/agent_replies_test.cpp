// The scripted agent of direct conversations: what it answers, and the activity it shows
// while it "thinks" and "writes", played on the workspace's scheduler.
#include <gtest/gtest.h>

#include <algorithm>

#include "domain/agent_replies.h"
#include "domain/publisher.h"
#include "domain/workspace.h"
#include "seed/seed.h"
#include "storage/schema.h"

using namespace velnix::dev;
using nlohmann::json;

namespace {

// Checks the scripted agent without a server or real waiting. A World holds an in-memory workspace
// filled with the demo data; posting a message there hands delayed work to a manual scheduler, and
// the events the workspace publishes land in this recorder. A test posts, looks at what is
// pending, plays it with run_all, then reads the recorded events in order. The sink and the
// pending list are cleared between steps, so that each check sees only its own step.
struct Recorder : EventSink {
  void channel_event(const std::string& c, const ordered_json& e, const std::optional<std::string>&) override {
    events.emplace_back(c, e);
  }
  void user_event(const std::string&, const ordered_json&) override {}
  void revoke_channel(const std::string&, const std::string&) override {}
  bool is_online(const std::string&) override { return false; }
  std::vector<std::pair<std::string, ordered_json>> events;
};

// Delayed work is kept and played by hand, in time order.
struct ManualScheduler {
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
  // Plays the earliest work first until none is left, including work that is added meanwhile.
  // Delays are compared as given, with no clock moving. The sort is stable, so equal delays keep
  // the order in which they were scheduled.
  void run_all() {
    while (!pending.empty()) {
      std::stable_sort(pending.begin(), pending.end(), [](auto& a, auto& b) { return a.first < b.first; });
      // Moved out and erased before it is called: the callback may schedule more work, which can
      // reallocate the vector and invalidate a reference into it.
      auto next = std::move(pending.front());
      pending.erase(pending.begin());
      next.second();
    }
  }
};

// The order of the members matters: the publisher refers to the database, and the workspace to the
// database, clock and publisher, so each is built after what it uses.
struct World {
  storage::Database db{":memory:"};
  Clock clock;
  Publisher publisher{db, 1000};
  Workspace ws{db, clock, publisher};
  Recorder sink;
  ManualScheduler later;
  User camille, julien, orion;
  World() {
    storage::ensure_schema(db);
    seed::apply(ws, "demo", 7);
    // Set after seeding, so the recorder does not receive the events of the demo data.
    publisher.set_sink(&sink);
    // From here on the workspace's delayed work is stored instead of timed, and runs only when a
    // test calls run_all.
    ws.set_scheduler([this](std::chrono::milliseconds d, std::function<void()> f) { later.pending.emplace_back(d, f); });
    camille = *ws.find_user_by_username("camille");
    julien = *ws.find_user_by_username("julien");
    orion = *ws.find_user_by_username("orion");
  }
  // One string per event of the channel, with the status appended when there is one, as in
  // "agent_activity:streaming". Events of other channels are skipped.
  std::vector<std::string> event_types(const std::string& channel) {
    std::vector<std::string> out;
    for (auto& [c, e] : sink.events)
      if (c == channel) out.push_back(e["type"].get<std::string>() + (e.contains("status") ? ":" + e["status"].get<std::string>() : ""));
    return out;
  }
};

TEST(AgentReplies, TheAnswerFollowsWhatThePersonWrote) {
  World w;
  struct Case {
    std::string content, expected_start;
  };
  // One case per kind of message: a greeting, a greeting with leading spaces and in lower case,
  // thanks, a question and a request. The last two quote the person's words back, and the request
  // also mentions them by name and id.
  std::vector<Case> cases = {
      {"Bonjour Orion", "Bonjour Camille ! Je suis Orion."},
      {"  salut !", "Bonjour Camille !"},
      {"Merci beaucoup", "Avec plaisir, Camille !"},
      {"Tu peux relire la PR ?", "Bonne question ! Je regarde « Tu peux relire la PR ? » sous l’angle **TypeScript**"},
      {"Prépare la démo", "Bien reçu, @[Camille Martin](" + w.camille.id + ") ! Je m’occupe de « Prépare la démo »"},
  };
  for (auto& c : cases) {
    std::string reply = agent_replies::scripted_reply(w.orion, w.camille, c.content, 0);
    // Compares the start alone, so the rest of the answer may change freely. A reply shorter than
    // expected gives a shorter substring and fails the comparison without throwing.
    EXPECT_EQ(reply.substr(0, c.expected_start.size()), c.expected_start) << reply;
  }
}

TEST(AgentReplies, TheAgentThinksWritesAnswersAndStops) {
  World w;
  Channel dm = w.ws.find_or_create_direct(w.camille.id, {w.orion.id});
  // Drops what creating the conversation may have published, so that the list below starts with
  // camille's message.
  w.sink.events.clear();
  w.ws.post_message(w.camille.id, dm.id, {.content = "Bonjour"});
  // Posting has queued the agent's steps, and none has run yet.
  ASSERT_EQ(w.later.pending.size(), 3u);
  w.later.run_all();
  EXPECT_EQ(w.event_types(dm.id),
            (std::vector<std::string>{"new_message", "agent_activity:generating_response", "agent_activity:streaming",
                                      "new_message", "agent_activity_end"}));
  // Index 3 is the second new_message in the list above, the agent's answer.
  auto& answer = w.sink.events[3].second["message"];
  EXPECT_EQ(answer["senderId"], w.orion.id);
  EXPECT_EQ(answer["messageType"], "agent_response");
  EXPECT_EQ(answer["content"], "Bonjour Camille ! Je suis Orion. Que puis-je faire pour vous aujourd’hui ?");
  // The activity is live only: the channel's log replays the two messages.
  auto replay = w.ws.events_since(w.camille.id, dm.id, 0);
  std::vector<std::string> logged;
  for (auto& e : replay.events) logged.push_back(e["type"]);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "agent_activity"), 0);
  // camille's message and the agent's answer.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "new_message"), 2);
  // The agent's own message asks for no answer.
  EXPECT_TRUE(w.later.pending.empty());
}

TEST(AgentReplies, NoAnswerBetweenPeopleInThreadsOrOnceTheConversationIsGone) {
  World w;
  Channel people = w.ws.find_or_create_direct(w.camille.id, {w.julien.id});
  // Both are people, so nothing may be scheduled.
  w.ws.post_message(w.camille.id, people.id, {.content = "Bonjour"});
  EXPECT_TRUE(w.later.pending.empty());

  Channel dm = w.ws.find_or_create_direct(w.camille.id, {w.orion.id});
  Message root = w.ws.post_message(w.camille.id, dm.id, {.content = "Bonjour"});
  // The root message has queued an answer of its own. It is dropped so that the check below speaks
  // of the thread reply alone.
  w.later.pending.clear();
  w.ws.post_message(w.camille.id, dm.id, {.content = "Dans le fil", .parent_id = root.id});
  EXPECT_TRUE(w.later.pending.empty());

  w.ws.post_message(w.camille.id, dm.id, {.content = "Encore moi"});
  // Deleted directly in the database while the answer is still pending, so the queued work finds
  // its conversation gone when it runs.
  w.db.prepare("DELETE FROM channels WHERE id = ?").bind_all(dm.id).run();
  // Removes the new_message of the post above; whatever is recorded after this comes from the
  // pending work.
  w.sink.events.clear();
  w.later.run_all();
  EXPECT_TRUE(w.sink.events.empty());
}

}  // namespace
