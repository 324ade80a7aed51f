#include "storage/schema.h"

namespace velnix::dev::storage {

void ensure_schema(Database& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  display_name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  avatar_url TEXT,
  avatar_color TEXT NOT NULL DEFAULT '#6366f1',
  is_agent INTEGER NOT NULL DEFAULT 0,
  profile TEXT NOT NULL DEFAULT '{}',
  settings TEXT NOT NULL DEFAULT '{}',
  custom_status TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  topic TEXT,
  channel_type TEXT NOT NULL,
  created_at TEXT NOT NULL,
  creator_id TEXT REFERENCES users(id),
  archived_at TEXT,
  metadata TEXT,
  mission_context TEXT,
  events_seq INTEGER NOT NULL DEFAULT 0,
  events_floor INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS memberships (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL DEFAULT 'member',
  notification_preference TEXT NOT NULL DEFAULT 'all_messages',
  section TEXT,
  hidden INTEGER NOT NULL DEFAULT 0,
  favorite INTEGER NOT NULL DEFAULT 0,
  last_read_pos INTEGER NOT NULL DEFAULT 0,
  joined_at TEXT NOT NULL,
  PRIMARY KEY (channel_id, user_id)
);
CREATE INDEX IF NOT EXISTS memberships_by_user ON memberships(user_id);
CREATE TABLE IF NOT EXISTS messages (
  pos INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  parent_id TEXT,
  sender_id TEXT NOT NULL REFERENCES users(id),
  content TEXT NOT NULL,
  message_type TEXT NOT NULL DEFAULT 'text',
  created_at TEXT NOT NULL,
  edited_at TEXT,
  deleted_at TEXT,
  pinned_at TEXT,
  pinned_by TEXT,
  pin_id TEXT,
  metadata TEXT,
  blocks TEXT,
  client_id TEXT,
  visible_to TEXT,
  mentioned_actor_ids TEXT NOT NULL DEFAULT '[]',
  mentioned_document_ids TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS messages_by_channel ON messages(channel_id, parent_id, pos);
CREATE INDEX IF NOT EXISTS messages_by_parent ON messages(parent_id, pos);
CREATE INDEX IF NOT EXISTS messages_by_client_id ON messages(channel_id, sender_id, client_id);
CREATE TABLE IF NOT EXISTS reactions (
  id TEXT NOT NULL UNIQUE,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  actor_id TEXT NOT NULL REFERENCES users(id),
  emoji TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (message_id, emoji, actor_id)
);
CREATE TABLE IF NOT EXISTS channel_events (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  visible_to TEXT,
  payload TEXT NOT NULL,
  PRIMARY KEY (channel_id, seq)
);
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  client_id TEXT NOT NULL,
  grant_id TEXT NOT NULL,
  expires_at INTEGER,
  revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tokens_by_grant ON tokens(grant_id);
CREATE TABLE IF NOT EXISTS auth_codes (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  client_id TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  code_challenge TEXT NOT NULL,
  scope TEXT NOT NULL,
  grant_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
)sql");
}

bool is_empty(Database& db) {
  auto st = db.prepare("SELECT COUNT(*) FROM users");
  st.step();
  return st.integer(0) == 0;
}

}  // namespace velnix::dev::storage
