// Finding people and agents by name for the creation dialogs: the best matches first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "domain/workspace.h"

namespace velnix::dev {

/// Lower case, French accents taken off ("Léa" → "lea"), so a query typed without accents
/// still finds the name.
std::string fold_for_search(std::string_view text);

/// The actors matching `query`, ranked: a name, word of the name or username starting with
/// the query before one merely containing it (or an e-mail containing it), people before
/// agents at equal rank, then by name. A blank query lists everyone in that order.
std::vector<User> rank_actors(const std::vector<User>& actors, std::string_view query, bool include_agents,
                              std::size_t limit);

}  // namespace velnix::dev
