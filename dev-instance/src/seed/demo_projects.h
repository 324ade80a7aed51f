// Demo projects: one awaiting approval ("Bail commercial - 12 rue de la Paix", with Nova),
// and in "Tableau de bord commercial" (with Atlas) one running slowly and three finished
// ones as its history. New channels only: the rest of the demo stays as it was.
#pragma once

#include <cstdint>

#include "domain/workspace.h"

namespace velnix::dev::seed {

/// Runs once the demo people and agents exist.
void demo_projects(Workspace& ws, std::uint64_t random_seed);

}  // namespace velnix::dev::seed
