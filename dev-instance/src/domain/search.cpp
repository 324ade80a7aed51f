// Message search: full-text matches in the channels the user belongs to, best first.
#include <cctype>
#include <string_view>

#include "domain/workspace.h"
#include "storage/search_index.h"

namespace velnix::dev {
namespace {

// Ranking looks at the newest matches only, so a word found in half the workspace costs
// the same as a rare one.
constexpr int kRankedCandidates = 200;

bool is_hex_word(std::string_view w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The text as people see it: mention tokens ("@[Léa](3fa2…)") keep their label and lose
// the identifier; letters lower-cased and the accents of Latin letters dropped, as the
// index reads them.
std::string visible_folded(std::string_view content) {
  static const char* const kFold[64] = {
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // À–Ï
      "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "",  "ss",  // Ð–ß
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",  // à–ï
      "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "",  "y",   // ð–ÿ
  };
  std::string out;
  for (std::size_t i = 0; i < content.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(content[i]);
    if (c == ']' && i + 1 < content.size() && content[i + 1] == '(') {
      std::size_t close = content.find(')', i + 2);
      bool id = close != std::string_view::npos && close > i + 2;
      for (std::size_t k = i + 2; id && k < close; ++k)
        id = std::isxdigit(static_cast<unsigned char>(content[k])) || content[k] == '-';
      if (id) {
        out += ' ';
        i = close;
        continue;
      }
    }
    if (c == 0xc3 && i + 1 < content.size()) {
      unsigned char next = static_cast<unsigned char>(content[i + 1]);
      if (next >= 0x80 && next <= 0xbf) {
        out += kFold[next - 0x80];
        ++i;
        continue;
      }
    }
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

bool has_word_starting_with(const std::string& text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) return true;
  return false;
}

// Mention identifiers are words of the index too; a word made of hexadecimal digits may
// have matched one of them alone, which the reader would not understand.
bool matches_visible_text(const Message& m, const std::vector<std::string>& hex_words) {
  if (hex_words.empty()) return true;
  std::string text = visible_folded(m.content);
  for (auto& w : hex_words)
    if (!has_word_starting_with(text, w)) return false;
  return true;
}

std::vector<std::string> hex_words_of(std::string_view query) {
  std::vector<std::string> out;
  std::string word;
  for (std::size_t i = 0; i <= query.size(); ++i) {
    unsigned char c = i < query.size() ? static_cast<unsigned char>(query[i]) : ' ';
    if (c >= 0x80 || std::isalnum(c)) {
      word += static_cast<char>(std::tolower(c));
    } else {
      if (is_hex_word(word)) out.push_back(word);
      word.clear();
    }
  }
  return out;
}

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
  st.bind_all(user_id, match, static_cast<std::int64_t>(kRankedCandidates), static_cast<std::int64_t>(kRankedCandidates));
  std::vector<std::string> hex_words = hex_words_of(query);
  while (st.step() && static_cast<int>(out.size()) < limit) {
    Message m = read_message(st);
    if (matches_visible_text(m, hex_words)) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace velnix::dev
