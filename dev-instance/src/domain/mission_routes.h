// The HTTP face of the mission engine: the mission endpoints of the API and the
// control routes that tests use to drive missions.
#pragma once

#include "api/context.h"
#include "domain/missions.h"

namespace velnix::dev::api {

void register_missions(http::Router& router, Context& ctx, MissionEngine& missions);
/// Under /admin/missions, guarded by the admin secret like the rest of the control interface.
void register_mission_admin(http::Router& router, Context& ctx, MissionEngine& missions);

}  // namespace velnix::dev::api
