// The commands a message can start with ("/status", "/plan", "/actions"): the message is
// posted as written, and the sender alone gets the answer as an ephemeral system message.
#include "domain/workspace.h"

namespace velnix::dev {
namespace {

// Returns the first word of the message without its slash: "  /plan demain" gives "plan". A
// message whose first visible character is not a slash, an empty message and a lone "/" all give
// "", which matches no command.
std::string command_of(const std::string& content) {
  auto start = content.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || content[start] != '/') return "";
  auto end = content.find_first_of(" \t\r\n", start);
  return content.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace

void Workspace::answer_slash_command(const Channel& c, const Message& m) {
  // The answer posted at the end is itself a system message, so this test also keeps it from being
  // answered in turn. Thread replies are ignored.
  if (m.message_type == "system" || m.parent_id) return;
  std::string command = command_of(m.content);
  // The comparison is exact, so "/Status" or "/plans" is left as an ordinary message.
  if (command != "status" && command != "plan" && command != "actions") return;
  auto sender = find_user(m.sender_id);
  if (!sender || sender->is_agent) return;

  NewMessage answer;
  answer.message_type = "system";
  answer.visible_to = m.sender_id;
  json blocks = json::array();
  if (command == "status") {
    answer.content = "Statut des agents";
    blocks.push_back({{"type", "header"}, {"text", "Statut des agents"}});
    for (auto& u : all_users()) {
      if (!u.is_agent) continue;
      std::string title = u.profile.value("jobTitle", std::string());
      blocks.push_back({{"type", "section"},
                        {"icon", "check-circle"},
                        {"text", "**" + u.display_name + "**" + (title.empty() ? "" : " · " + title)},
                        {"fields", {{{"text", "disponible"}}}}});
    }
  } else if (command == "plan") {
    answer.content = "Aucun plan en cours";
    blocks.push_back({{"type", "section"}, {"icon", "circle"}, {"text", "Aucun plan en cours dans ce canal."}});
  } else {
    // Counts messages, not blocks: EXISTS makes a message with two open forms count once. The
    // visible_to test leaves out messages addressed to somebody else. The type list matches
    // is_answerable in interactions.cpp; an answered block turns into a "context" block and so
    // drops out.
    auto st = db_.prepare(
        "SELECT COUNT(*) FROM messages m WHERE m.channel_id = ?1 AND m.deleted_at IS NULL AND m.blocks IS NOT NULL "
        "AND (m.visible_to IS NULL OR m.visible_to = ?2) AND EXISTS (SELECT 1 FROM json_each(m.blocks) b WHERE "
        "json_extract(b.value, '$.type') IN ('actions', 'form', 'mention_invite'))");
    st.bind_all(c.id, m.sender_id);
    // COUNT without GROUP BY yields one row even when nothing matches, so the result of step()
    // needs no test.
    st.step();
    std::int64_t pending = st.integer(0);
    st.run();
    answer.content = "Actions en attente";
    std::string text = pending == 0   ? std::string("Aucune action en attente.")
                       : pending == 1 ? std::string("**1** action en attente dans ce canal.")
                                      : "**" + std::to_string(pending) + "** actions en attente dans ce canal.";
    blocks.push_back({{"type", "section"}, {"icon", pending == 0 ? "check-circle" : "clock"}, {"text", text}});
  }
  answer.blocks = blocks;
  post_message(m.sender_id, c.id, answer);
}

}  // namespace velnix::dev
