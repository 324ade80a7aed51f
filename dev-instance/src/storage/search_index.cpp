/*
 * Keeps two lookup structures in step with messages, one for full-text search and one for
 * mentions, and turns typed text into an FTS5 query. Triggers do the upkeep, so code that writes
 * messages need not touch either structure. The setup functions expect the messages and reactions
 * tables to exist, and fill in older rows when they first build an index.
 */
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

// SQLite keeps the CREATE text, so comparing it with kCreateIndex reveals any change, even in
// spacing. The statement is reset on return, before the caller drops the table; an open read would
// block that.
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
  // The triggers belong to messages and survive this drop, hence the DROP TRIGGER lines below.
  if (!stored.empty()) db.exec("DROP TABLE messages_fts");
  db.exec(kCreateIndex);
  // With external content, FTS5 cannot work out by itself what to remove: the 'delete' command
  // needs the exact old text, so an update removes the old entry before adding the new one. The
  // final 'rebuild' indexes the messages already stored.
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

void ensure_mention_index(Database& db) {
  // Checked before the CREATE below, which would make the answer always false.
  bool fresh = !db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'message_mentions'").step();
  // json_valid swaps malformed JSON for an empty list, as json_each would otherwise fail and abort
  // the message write. Only strings count and repeats collapse: ["u1","u1",7] gives one row, for
  // u1.
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS message_mentions (
  actor_id TEXT NOT NULL,
  pos INTEGER NOT NULL,
  PRIMARY KEY (actor_id, pos)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS message_mentions_by_pos ON message_mentions(pos);
CREATE TRIGGER IF NOT EXISTS message_mentions_insert AFTER INSERT ON messages BEGIN
  INSERT OR IGNORE INTO message_mentions (actor_id, pos)
    SELECT value, new.pos FROM json_each(CASE WHEN json_valid(new.mentioned_actor_ids) THEN new.mentioned_actor_ids ELSE '[]' END)
    WHERE type = 'text';
END;
CREATE TRIGGER IF NOT EXISTS message_mentions_update AFTER UPDATE OF mentioned_actor_ids ON messages BEGIN
  DELETE FROM message_mentions WHERE pos = old.pos;
  INSERT OR IGNORE INTO message_mentions (actor_id, pos)
    SELECT value, new.pos FROM json_each(CASE WHEN json_valid(new.mentioned_actor_ids) THEN new.mentioned_actor_ids ELSE '[]' END)
    WHERE type = 'text';
END;
CREATE TRIGGER IF NOT EXISTS message_mentions_delete AFTER DELETE ON messages BEGIN
  DELETE FROM message_mentions WHERE pos = old.pos;
END;
CREATE INDEX IF NOT EXISTS reactions_by_time ON reactions(created_at);
)sql");
  // Later runs skip this backfill because the triggers have kept the table current.
  if (fresh)
    db.exec(
        "INSERT OR IGNORE INTO message_mentions (actor_id, pos) SELECT j.value, m.pos FROM messages m, "
        "json_each(CASE WHEN json_valid(m.mentioned_actor_ids) THEN m.mentioned_actor_ids ELSE '[]' END) j "
        "WHERE j.type = 'text'");
}

// Quoting makes typed operators such as NOT plain words; FTS5 requires all the phrases to match.
// With max_words 5, l'été jo gives "l" "été" "jo"*. Text without words, or a max_words of 0, gives
// an empty string.
std::string match_expression(std::string_view text, std::size_t max_words) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < max_words) {
    while (i < text.size() && separates(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !separates(static_cast<unsigned char>(text[i]))) ++i;
    // Trailing separators leave i equal to start, so "hi!" adds no empty second word.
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
  // The star makes only the last word a prefix, so jo also finds jour.
  if (!out.empty()) out += '*';
  return out;
}

}  // namespace velnix::dev::storage
