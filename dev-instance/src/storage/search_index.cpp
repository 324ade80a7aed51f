#include "storage/search_index.h"

#include <cctype>
#include <vector>

namespace velnix::dev::storage {
namespace {

// The index as it is built today; a stored one declared otherwise is built again.
// External content: the text lives once, in messages. The prefix indexes keep the words
// being typed (up to six letters) fast.
constexpr const char* kCreateIndex =
    "CREATE VIRTUAL TABLE messages_fts USING fts5(content, content='messages', content_rowid='pos', "
    "tokenize='unicode61 remove_diacritics 2', prefix='2 3 4 5 6')";

std::string stored_declaration(Database& db) {
  auto st = db.prepare("SELECT sql FROM sqlite_master WHERE name = 'messages_fts'");
  return st.step() ? st.text(0) : std::string();
}

// A byte that separates words: ASCII that is neither a letter nor a digit. Bytes of
// multi-byte characters stay inside words; the tokenizer splits them as it indexes.
bool separates(unsigned char c) { return c < 0x80 && !std::isalnum(c); }

}  // namespace

void ensure_search_index(Database& db) {
  std::string stored = stored_declaration(db);
  if (stored == kCreateIndex) return;
  if (!stored.empty()) db.exec("DROP TABLE messages_fts");
  db.exec(kCreateIndex);
  db.exec(R"sql(
DROP TRIGGER IF EXISTS messages_fts_insert;
DROP TRIGGER IF EXISTS messages_fts_delete;
DROP TRIGGER IF EXISTS messages_fts_update;
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, content) VALUES (new.pos, new.content);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, content) VALUES ('delete', old.pos, old.content);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF content ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, content) VALUES ('delete', old.pos, old.content);
  INSERT INTO messages_fts(rowid, content) VALUES (new.pos, new.content);
END;
INSERT INTO messages_fts(messages_fts) VALUES ('rebuild');
)sql");
}

std::string match_expression(std::string_view text, std::size_t max_words) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < max_words) {
    while (i < text.size() && separates(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !separates(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  std::string out;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w) out += ' ';
    out += '"';
    for (char c : words[w]) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  if (!out.empty()) out += '*';
  return out;
}

}  // namespace velnix::dev::storage
