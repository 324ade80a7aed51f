#include "storage/search_index.h"

#include <cctype>
#include <vector>

namespace velnix::dev::storage {
namespace {

bool table_exists(Database& db, const char* name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE name = ?");
  st.bind_all(name);
  return st.step();
}

// A byte that separates words: ASCII that is neither a letter nor a digit. Bytes of
// multi-byte characters stay inside words; the tokenizer splits them as it indexes.
bool separates(unsigned char c) { return c < 0x80 && !std::isalnum(c); }

}  // namespace

void ensure_search_index(Database& db) {
  if (table_exists(db, "messages_fts")) return;
  // External content: the text lives once, in messages; the prefix indexes keep
  // two- and three-letter prefixes (the shortest searches) fast.
  db.exec(R"sql(
CREATE VIRTUAL TABLE messages_fts USING fts5(
  content, content='messages', content_rowid='pos',
  tokenize='unicode61 remove_diacritics 2', prefix='2 3');
CREATE TRIGGER IF NOT EXISTS messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts(rowid, content) VALUES (new.pos, new.content);
END;
CREATE TRIGGER IF NOT EXISTS messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, content) VALUES ('delete', old.pos, old.content);
END;
CREATE TRIGGER IF NOT EXISTS messages_fts_update AFTER UPDATE OF content ON messages BEGIN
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
