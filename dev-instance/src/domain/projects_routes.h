// The HTTP face of the project engine: project channels and the channel's project
// endpoints, and the control routes tests use to move projects at their own pace.
#pragma once

#include "api/context.h"
#include "domain/projects.h"

namespace velnix::dev::api {

void register_projects(http::Router& router, Context& ctx, ProjectEngine& projects);
/// Under /admin/projects, guarded by the admin secret like the rest of the control interface.
void register_project_admin(http::Router& router, Context& ctx, ProjectEngine& projects);

}  // namespace velnix::dev::api
