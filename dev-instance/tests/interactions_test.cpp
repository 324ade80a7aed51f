// Answers to interactive blocks: checked against the block, recorded once, shown to all.
#include <gtest/gtest.h>

#include "test_server.h"

using namespace velnix::dev;
using namespace velnix::dev::testing;
using nlohmann::json;

namespace {

// Posts messages with interactive blocks under aria's id, answers them as ordinary users and
// checks what the server returns, stores and announces. Two builders supply the buttons and the
// form; post_blocks() puts them in a channel through the admin route and returns the message id
// that answer() needs. seq() read before an action gives the point from which its events can be
// listed, and stored() reads the message back through the admin route. Each test has its own
// server, so an answer recorded in one cannot block another.
json buttons_block() {
  // The two buttons spell their keys differently, text and action_id against label and actionId,
  // so answering yes and no covers both spellings.
  return {{"type", "actions"},
          {"block_id", "choix"},
          {"elements", {{{"text", "Oui"}, {"action_id", "yes"}, {"style", "primary"}}, {{"label", "Non"}, {"actionId", "no"}}}}};
}

json form_block(const std::optional<std::string>& visible_to = std::nullopt) {
  // Fields are named by key or by name. niveau has no label of its own, so its recap line shows
  // the bare name; urgent is required, which an answer of false satisfies.
  json form = {{"type", "form"},
               {"blockId", "demande"},
               {"fields",
                {{{"key", "sujet"}, {"label", "Sujet"}, {"type", "text"}, {"required", true}},
                 {{"name", "niveau"},
                  {"type", "select"},
                  {"options", {{{"value", "bas"}, {"label", "Bas"}}, {{"value", "haut"}, {"label", "Haut"}}}}},
                 {{"key", "echeance"}, {"label", "Échéance"}, {"type", "date"}},
                 {{"key", "urgent"}, {"label", "Urgent"}, {"type", "checkbox"}, {"required", true}}}}};
  if (visible_to) form["visibleTo"] = *visible_to;
  return form;
}

class InteractionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camille = server.sign_in("camille");
    julien = server.sign_in("julien");
    aria = server.user_id("aria");
    auto created = server.post("/velnix/api/v1/channels",
                               {{"name", "blocs"}, {"channel_type", "private"}, {"member_ids", {julien.user_id, aria}}},
                               camille.access_token);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
    // channel id.
    ASSERT_EQ(created.status, 201) << created.body;
    channel = created.json()["id"];
    base = "/velnix/api/v1/channels/" + channel;
  }

  // visible_to here limits the whole message, unlike the visibleTo that form_block() sets on one
  // block. The check is EXPECT because a fatal gtest assertion cannot stand in a function that
  // returns a value.
  std::string post_blocks(json blocks, const std::string& type = "agent_response",
                          const std::optional<std::string>& visible_to = std::nullopt) {
    json body = {{"channel_id", channel}, {"user_id", aria}, {"content", "Question"}, {"blocks", blocks}, {"message_type", type}};
    if (visible_to) body["visible_to"] = *visible_to;
    auto res = server.admin_post("/admin/messages", body);
    EXPECT_EQ(res.status, 201) << res.body;
    return res.json()["id"];
  }

  HttpResult answer(const Session& s, const std::string& mid, json body) {
    return server.post(base + "/messages/" + mid + "/interactions", body, s.access_token);
  }

  std::string julien_id() { return julien.user_id; }
  long seq() { return server.get(base, camille.access_token).json()["eventsSeq"]; }
  // Gives a null json when the channel holds no message with that id.
  json stored(const std::string& mid) {
    json all = server.admin_get("/admin/channels/" + channel + "/messages").json();
    for (auto& m : all["messages"])
      if (m["id"] == mid) return m;
    return nullptr;
  }

  TestServer server;
  Session camille, julien;
  std::string aria, channel, base;
};

TEST_F(InteractionsTest, AButtonAnswerReplacesTheBlockForEveryoneOnce) {
  json section = {{"type", "section"}, {"text", "Prêt ?"}};
  std::string mid = post_blocks({section, buttons_block()});
  long before = seq();
  auto res = answer(camille, mid, {{"block_id", "choix"}, {"action_id", "no"}});
  ASSERT_EQ(res.status, 200) << res.body;
  json blocks = res.json()["message"]["blocks"];
  ASSERT_EQ(blocks.size(), 2u);
  // Only the answered block is replaced, and in place: the section stays at index 0, and the
  // buttons at index 1 become a context block with the person's name and the button's label, Non
  // for no.
  EXPECT_EQ(blocks[0], section);
  EXPECT_EQ(blocks[1]["type"], "context");
  EXPECT_EQ(blocks[1]["elements"][0]["text"], "Réponse de Camille Martin : Non");

  auto events = server.get(base + "/events?since_seq=" + std::to_string(before), julien.access_token).json()["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "message_updated");
  EXPECT_EQ(events[0]["message"]["blocks"], blocks);
  // Recording an answer updates the message without marking it as edited.
  EXPECT_FALSE(events[0]["message"].contains("editedAt"));

  // A double click repeats the answer without a second change; someone else is too late.
  long after = seq();
  EXPECT_EQ(answer(camille, mid, {{"block_id", "choix"}, {"action_id", "no"}}).status, 200);
  EXPECT_EQ(seq(), after);
  EXPECT_EQ(answer(camille, mid, {{"block_id", "choix"}, {"action_id", "yes"}}).status, 409);
  EXPECT_EQ(answer(julien, mid, {{"block_id", "choix"}, {"action_id", "no"}}).status, 409);
  EXPECT_EQ(stored(mid)["blocks"], blocks);
}

TEST_F(InteractionsTest, AnswersAreCheckedAgainstTheBlock) {
  std::string buttons = post_blocks({buttons_block()});
  std::string form = post_blocks({form_block()});
  std::string plain = post_blocks(json::array({{{"type", "section"}, {"text", "rien"}, {"block_id", "info"}}}));
  // Camille can see this message but may not answer its form, hence the 403 below. A message
  // hidden as a whole gives 404 instead, as Julien gets in the next test.
  std::string others = post_blocks({form_block(julien_id())});
  struct Case {
    std::string mid;
    json body;
    long status;
  };
  json ok_values = {{"sujet", "Accès"}, {"niveau", "haut"}, {"echeance", "2027-01-15"}, {"urgent", false}};
  // Starts from valid values and changes one field, so each refusal has a single cause. A null
  // removes the key instead of being sent: with("sujet", nullptr) submits the form without sujet.
  auto with = [&](const char* key, json value) {
    json v = ok_values;
    if (value.is_null()) v.erase(key); else v[key] = value;
    return json{{"block_id", "demande"}, {"action_id", "submit"}, {"values", v}};
  };
  std::vector<Case> cases = {
      {buttons, {{"block_id", "inconnu"}, {"action_id", "yes"}}, 422},
      {buttons, {{"block_id", "choix"}, {"action_id", "peut-etre"}}, 422},
      {buttons, {{"block_id", "choix"}, {"action_id", "yes"}, {"values", {{"x", 1}}}}, 422},
      {buttons, {{"block_id", "choix"}}, 422},
      {buttons, {{"block_id", "choix"}, {"action_id", "yes"}, {"values", "oui"}}, 422},
      {plain, {{"block_id", "info"}, {"action_id", "yes"}}, 422},
      {form, {{"block_id", "demande"}, {"action_id", "yes"}, {"values", ok_values}}, 422},
      {form, {{"block_id", "demande"}, {"action_id", "submit"}}, 422},
      {form, with("sujet", ""), 422},
      {form, with("sujet", nullptr), 422},
      {form, with("sujet", 42), 422},
      {form, with("niveau", "moyen"), 422},
      {form, with("echeance", "15/01/2027"), 422},
      {form, with("urgent", "oui"), 422},
      {form, with("inconnu", "x"), 422},
      {others, {{"block_id", "demande"}, {"action_id", "submit"}, {"values", ok_values}}, 403},
      {"0000aaaa-0000-4000-8000-000000000000", {{"block_id", "choix"}, {"action_id", "yes"}}, 404},
  };
  for (auto& c : cases) {
    auto res = answer(camille, c.mid, c.body);
    EXPECT_EQ(res.status, c.status) << c.body.dump() << " " << res.body;
  }
  // Nothing was recorded: the right answers still go through.
  EXPECT_EQ(answer(camille, buttons, {{"block_id", "choix"}, {"action_id", "yes"}}).status, 200);
  // A required check box left unticked is an answer; an untouched optional field may be absent.
  json values = ok_values;
  values.erase("echeance");
  auto res = answer(camille, form, {{"block_id", "demande"}, {"action_id", "submit"}, {"values", values}});
  ASSERT_EQ(res.status, 200) << res.body;
  // answered keeps the parsed document alive while the loop follows references into it.
  json lines = json::array(), answered = res.json();
  for (auto& e : answered["message"]["blocks"][0]["elements"]) lines.push_back(e["text"]);
  // The heading comes first, then a line for each answered field: the absent echeance has none,
  // haut appears as its option's label Haut, and false as Non.
  EXPECT_EQ(lines, json({"Formulaire envoyé par Camille Martin", "Sujet : Accès", "niveau : Haut", "Urgent : Non"}));
  EXPECT_EQ(answer(julien, others, {{"block_id", "demande"}, {"action_id", "submit"}, {"values", ok_values}}).status, 200);
}

TEST_F(InteractionsTest, AnAnsweredSystemPromptIsDeletedAndAnInviteAddsThePerson) {
  std::string thomas = server.user_id("thomas");
  json invite = {{"type", "mention_invite"}, {"block_id", "inv"}, {"actor_name", "Thomas Petit"}, {"actor_id", thomas}};
  std::string mid = post_blocks({invite}, "system", camille.user_id);
  // Only its addressee can see, hence answer, the prompt.
  EXPECT_EQ(answer(julien, mid, {{"block_id", "inv"}, {"action_id", "add"}}).status, 404);
  long before = seq();
  auto res = answer(camille, mid, {{"block_id", "inv"}, {"action_id", "add"}});
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_TRUE(stored(mid).contains("deletedAt"));
  auto events = server.get(base + "/events?since_seq=" + std::to_string(before), camille.access_token).json()["events"];
  std::vector<std::string> types;
  for (auto& e : events) types.push_back(e["type"]);
  // Looks for both event types anywhere in the list; their order and other events do not matter.
  EXPECT_NE(std::find(types.begin(), types.end(), "member_joined"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "message_deleted"), types.end());
  auto members = server.get(base + "/members", camille.access_token).json()["members"];
  EXPECT_TRUE(std::any_of(members.begin(), members.end(), [&](const json& m) { return m["id"] == thomas; }));
  // The same answer repeated after the prompt is deleted still succeeds, as a double click on a
  // button does.
  EXPECT_EQ(answer(camille, mid, {{"block_id", "inv"}, {"action_id", "add"}}).status, 200);
}

}  // namespace
