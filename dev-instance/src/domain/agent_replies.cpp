/*
 * Composes a canned French answer to a person's message and plays it back in timed steps. schedule
 * filters the message, finds the agent among the channel's members and builds the whole answer at
 * once through scripted_reply, then hands three callbacks to the workspace's scheduler. Two of
 * them announce an activity status; the last posts the stored answer and ends the activity. The
 * callbacks carry their own copies of the ids, agent and text and share only the workspace, which
 * has to outlive them.
 */
#include "domain/agent_replies.h"

#include "core/text.h"
#include "domain/actor_search.h"

namespace velnix::dev::agent_replies {
namespace {

// Matches prefixes, not whole words: rfind from position 0 can only succeed at the start, so
// "salutations" counts as "salut".
bool starts_with_any(const std::string& folded, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (folded.rfind(w, 0) == 0) return true;
  return false;
}

// Workspace::unread recognises a mention by the "](id)" part, so this shape and that query have to
// change together.
std::string mention(const User& u) { return "@[" + u.display_name + "](" + u.id + ")"; }

std::string first_name(const User& u) { return u.first_name.empty() ? u.display_name : u.first_name; }

// What the agent knows best, to colour its answers.
std::string speciality(const User& agent) {
  const json& p = agent.profile;
  auto from = [](const json& j) -> std::string {
    if (j.is_object() && j.contains("expertise") && j["expertise"].is_array() && !j["expertise"].empty() &&
        j["expertise"][0].is_string())
      return j["expertise"][0].get<std::string>();
    return "";
  };
  // The first expertise under "presentation" wins and the profile's top level is the fallback; a
  // missing, empty or non-text entry ends as an empty string.
  std::string s = from(p.value("presentation", json::object()));
  if (s.empty()) s = from(p);
  return s;
}

}  // namespace

std::string scripted_reply(const User& agent, const User& sender, const std::string& content, std::int64_t turn) {
  std::string folded = fold_for_search(content);
  // A text made only of blanks gives npos here, which erases all of it and leaves an empty string
  // to test.
  folded.erase(0, folded.find_first_not_of(" \t\r\n"));
  // The cases are tried in order, so "bonjour, merci ?" is greeted, not thanked or handled as a
  // question.
  if (starts_with_any(folded, {"bonjour", "salut", "hello", "coucou", "bonsoir"}))
    return "Bonjour " + first_name(sender) + " ! Je suis " + agent.display_name +
           ". Que puis-je faire pour vous aujourd’hui ?";
  if (folded.find("merci") != std::string::npos)
    return "Avec plaisir, " + first_name(sender) + " ! N’hésitez pas si vous avez besoin d’autre chose.";
  if (content.find('?') != std::string::npos) {
    std::string angle = speciality(agent);
    return "Bonne question ! Je regarde « " + message_preview(content) + " »" +
           (angle.empty() ? "" : " sous l’angle **" + angle + "**") +
           " et je vous réponds en détail dans un instant.";
  }
  static const char* const openings[] = {"Bien reçu", "Merci pour le message", "C’est noté", "Avec plaisir"};
  // The turn only rotates the opening: schedule passes the message's position, so position 6 gives
  // 6 % 4 = 2, "C’est noté".
  return std::string(openings[turn % 4]) + ", " + mention(sender) + " ! Je m’occupe de « " + message_preview(content) +
         " » et je reviens vers vous avec un **résumé** dès que possible.";
}

void announce_activity(Workspace& ws, const std::string& channel_id, const User& agent, const std::string& status) {
  ws.publisher().sink().channel_event(channel_id,
                                      {{"type", "agent_activity"},
                                       {"channelId", channel_id},
                                       {"agentId", agent.id},
                                       {"agentName", agent.display_name},
                                       {"status", status}},
                                      std::nullopt);
}

void end_activity(Workspace& ws, const std::string& channel_id, const User& agent) {
  ws.publisher().sink().channel_event(
      channel_id, {{"type", "agent_activity_end"}, {"channelId", channel_id}, {"agentId", agent.id}}, std::nullopt);
}

void schedule(Workspace& ws, const Channel& c, const Message& m) {
  const auto& later = ws.scheduler();
  if (!later || c.channel_type != "direct" || m.parent_id || m.message_type == "system") return;
  auto sender = ws.find_user(m.sender_id);
  // Only people are answered; a reply to an agent's message could set off another reply in turn.
  if (!sender || sender->is_agent) return;
  std::optional<User> agent;
  // With several agents in the conversation, the last one in member order answers.
  for (auto& id : ws.member_ids(c.id))
    if (auto u = ws.find_user(id); u && u->is_agent) agent = u;
  if (!agent) return;
  std::string reply = scripted_reply(*agent, *sender, m.content, m.pos);
  std::string channel_id = c.id;
  User who = *agent;
  // Each step finds the conversation again: it may have gone meanwhile.
  auto still_there = [&ws, channel_id] { return ws.find_channel(channel_id).has_value(); };
  later(kThinkingAfter, [&ws, channel_id, who, still_there] {
    if (still_there()) announce_activity(ws, channel_id, who, "generating_response");
  });
  later(kWritingAfter, [&ws, channel_id, who, still_there] {
    if (still_there()) announce_activity(ws, channel_id, who, "streaming");
  });
  later(kAnswerAfter, [&ws, channel_id, who, reply, still_there] {
    if (!still_there()) return;
    try {
      NewMessage answer;
      answer.content = reply;
      answer.message_type = "agent_response";
      ws.post_message(who.id, channel_id, answer);
    } catch (const std::exception&) {
      // Archived or left meanwhile: the answer is dropped.
    }
    // Reached after a failed post too, so the agent does not stay shown as writing.
    end_activity(ws, channel_id, who);
  });
}

}  // namespace velnix::dev::agent_replies
