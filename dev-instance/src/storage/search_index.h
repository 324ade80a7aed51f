// Indexes over the messages table for search and the activity feed, kept in step with it
// by triggers so that every writer, the seed included, feeds them.
#pragma once

#include <string>
#include <string_view>

#include "storage/database.h"

namespace velnix::dev::storage {

/// Creates the index and its triggers; fills it from the stored messages when it is new.
void ensure_search_index(Database& db);

/// Who each message mentions (from its `mentioned_actor_ids`), kept by triggers, so the
/// activity feed finds a user's mentions without reading every message; filled from the
/// stored messages when new. Also orders reactions by time for the same feed.
void ensure_mention_index(Database& db);

/// The user's words as an FTS5 query that cannot be read as FTS5 syntax: each word becomes
/// a quoted phrase, the last one a prefix (results follow the typing). Empty when the text
/// holds no word. At most `max_words` words are kept.
std::string match_expression(std::string_view text, std::size_t max_words = 12);

}  // namespace velnix::dev::storage
