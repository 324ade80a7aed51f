/*
 * Brings a database up to the full set of tables, indexes and triggers, and tells whether it has
 * users yet. ensure_schema runs one long script of tables and plain indexes, then hands over to
 * the search index and the mention index, which both hang triggers on messages. is_empty reads the
 * users table, so it needs ensure_schema to have run first on a new file. The script relies on the
 * foreign key enforcement that the Database constructor turns on.
 */
#include "storage/schema.h"

#include "storage/search_index.h"

namespace velnix::dev::storage {

// Can run on each start: every CREATE in the script has IF NOT EXISTS, so existing tables and rows
// are kept and missing tables are added. The same clause means that editing a column here changes
// nothing in a database that already has the table; such a change needs its own migration step. A
// failing statement throws DatabaseError out of exec(), and the two index steps are then not
// reached.
void ensure_schema(Database& db) {
  // Deleting a channel cascades to its memberships, messages, events and mission, and through
  // these to reactions, attachments, answers and mission rows. References without ON DELETE block
  // instead: a user who has sent a message, or a document still attached to one, cannot be
  // deleted. messages.parent_id has no REFERENCES, so SQLite does not check it. AUTOINCREMENT
  // keeps messages.pos rising and never reuses a number, which matters because the search and
  // mention indexes identify messages by it. doc_places_personal allows one workspace per owner,
  // yet many with a NULL owner, since NULLs count as distinct in a unique index.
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
-- Tokens issued by a refresh, with the refresh token they replace (spent once they are used).
CREATE TABLE IF NOT EXISTS token_predecessors (
  digest TEXT PRIMARY KEY,
  previous TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS token_predecessors_by_previous ON token_predecessors(previous);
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
-- Workspaces (parent NULL) and their nested folders. A workspace without owner is shared
-- with everyone; an owned one (uploads, snippets) is its owner's alone.
CREATE TABLE IF NOT EXISTS doc_places (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK (kind IN ('workspace', 'folder')),
  name TEXT NOT NULL,
  parent_id TEXT REFERENCES doc_places(id),
  workspace_id TEXT NOT NULL,
  owner_id TEXT REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS doc_places_by_parent ON doc_places(parent_id, name);
CREATE UNIQUE INDEX IF NOT EXISTS doc_places_personal ON doc_places(owner_id) WHERE kind = 'workspace';
CREATE TABLE IF NOT EXISTS documents (
  id TEXT PRIMARY KEY,
  workspace_id TEXT NOT NULL REFERENCES doc_places(id),
  folder_id TEXT REFERENCES doc_places(id),
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  file_token TEXT NOT NULL UNIQUE,
  created_by TEXT REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS documents_by_place ON documents(workspace_id, folder_id, name);
CREATE TABLE IF NOT EXISTS document_blobs (
  document_id TEXT PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE,
  bytes BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS message_attachments (
  id TEXT PRIMARY KEY,
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES documents(id),
  shared_by TEXT NOT NULL REFERENCES users(id),
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS message_attachments_by_message ON message_attachments(message_id, position);
-- One answer per interactive block; the first one wins.
CREATE TABLE IF NOT EXISTS interaction_answers (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  block_id TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  action_id TEXT NOT NULL,
  answer_values TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (message_id, block_id)
);
-- Missions followed in mission channels; each row holds the current run and the steps
-- the scripted agent still has to play in it.
CREATE TABLE IF NOT EXISTS missions (
  id TEXT PRIMARY KEY,
  channel_id TEXT NOT NULL UNIQUE REFERENCES channels(id) ON DELETE CASCADE,
  agent_id TEXT NOT NULL REFERENCES users(id),
  title TEXT NOT NULL,
  status TEXT NOT NULL,
  run_id TEXT NOT NULL,
  run_number INTEGER NOT NULL DEFAULT 1,
  script TEXT NOT NULL DEFAULT '[]',
  step INTEGER NOT NULL DEFAULT 0,
  pace_ms INTEGER NOT NULL DEFAULT 0,
  events_seq INTEGER NOT NULL DEFAULT 0,
  seed INTEGER NOT NULL DEFAULT 0,
  site_url TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mission_events (
  mission_id TEXT NOT NULL REFERENCES missions(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  run_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY (mission_id, seq)
);
CREATE TABLE IF NOT EXISTS mission_interactions (
  id TEXT PRIMARY KEY,
  mission_id TEXT NOT NULL REFERENCES missions(id) ON DELETE CASCADE,
  run_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  payload TEXT NOT NULL,
  new_run INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'pending',
  response TEXT,
  answered_by TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mission_deliverables (
  mission_id TEXT NOT NULL REFERENCES missions(id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES documents(id),
  position INTEGER NOT NULL,
  PRIMARY KEY (mission_id, document_id)
);
-- Values the instance generates for itself once (the mission stream signing key).
CREATE TABLE IF NOT EXISTS instance_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql");
  // Must follow the script: its triggers are created on messages, and its rebuild reads the rows
  // of that table. Unlike the tables above, this index is derived data, so it is dropped and built
  // again when its declaration changes, with no message lost.
  ensure_search_index(db);
  // Also needs the script to have run, as it adds triggers to messages and an index to reactions.
  // On its first run it fills itself from the messages already stored.
  ensure_mention_index(db);
}

// COUNT(*) yields one row even for an empty table, so the single step() lands on a row and column
// 0 can be read. Only users are counted: a database with channels but no user would still be
// reported as empty.
bool is_empty(Database& db) {
  auto st = db.prepare("SELECT COUNT(*) FROM users");
  st.step();
  return st.integer(0) == 0;
}

}  // namespace velnix::dev::storage
