// The full-text index of message texts (SQLite FTS5), kept in step with the messages
// table by triggers so that every writer, the seed included, feeds it.
#pragma once

#include <string>
#include <string_view>

#include "storage/database.h"

namespace velnix::dev::storage {

/// Creates the index and its triggers; fills it from the stored messages when it is new.
void ensure_search_index(Database& db);

/// The user's words as an FTS5 query that cannot be read as FTS5 syntax: each word becomes
/// a quoted phrase, the last one a prefix (results follow the typing). Empty when the text
/// holds no word. At most `max_words` words are kept.
std::string match_expression(std::string_view text, std::size_t max_words = 12);

}  // namespace velnix::dev::storage
