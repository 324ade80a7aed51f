// Demo missions over two workspaces: one running live when the instance starts, one
// waiting for an answer, one done with deliverables and a result, one failed and one
// cancelled. Each is played by the mission engine itself up to its state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "domain/workspace.h"

namespace velnix::dev::seed {

/// Runs once the demo people, agents and the demo's own mission channel exist.
void demo_missions(Workspace& ws, std::uint64_t random_seed);

}  // namespace velnix::dev::seed
