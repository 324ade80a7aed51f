// Message search: full-text matches in the channels the user belongs to, best first.
#include "domain/workspace.h"
#include "storage/search_index.h"

namespace velnix::dev {
namespace {

// Ranking looks at the newest matches only, so a word found in half the workspace costs
// the same as a rare one.
constexpr int kRankedCandidates = 200;

}  // namespace

// Only member channels: a hit from a public channel the user has not joined would open a
// channel the instance refuses to show.
std::vector<Message> Workspace::search_messages(const std::string& user_id, const std::string& query, int limit) {
  std::vector<Message> out;
  std::string match = storage::match_expression(query);
  if (match.empty()) return out;
  auto st = db_.prepare(std::string("SELECT ") + kMessageColumns + R"sql( FROM messages JOIN (
  SELECT messages_fts.rowid AS hit, bm25(messages_fts) AS score FROM messages_fts
  JOIN messages m ON m.pos = messages_fts.rowid
  WHERE messages_fts MATCH ?2
    AND m.channel_id IN (SELECT channel_id FROM memberships WHERE user_id = ?1)
    AND m.deleted_at IS NULL AND (m.visible_to IS NULL OR m.visible_to = ?1)
  ORDER BY messages_fts.rowid DESC LIMIT ?3) ON pos = hit
ORDER BY score, pos DESC LIMIT ?4)sql");
  st.bind_all(user_id, match, static_cast<std::int64_t>(kRankedCandidates), static_cast<std::int64_t>(limit));
  while (st.step()) out.push_back(read_message(st));
  return out;
}

}  // namespace velnix::dev
