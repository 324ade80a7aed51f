// Data for a new database: a small French-speaking demo workspace, or a large generated one.
#pragma once

#include <cstdint>
#include <string>

#include "domain/workspace.h"

namespace velnix::dev::seed {

/// "demo", "large" or "empty"; the same random seed gives the same data.
void apply(Workspace& ws, const std::string& kind, std::uint64_t random_seed);

}  // namespace velnix::dev::seed
