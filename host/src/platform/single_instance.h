#pragma once
// One running instance per desktop session: a second launch hands its arguments (deep
// links) to the first one and exits.
#include <functional>
#include <string>
#include <vector>

namespace velnix::platform {

enum class InstanceRole {
  primary,     // this process holds the name; later launches reach on_launched
  forwarded,   // another instance holds it and has received the links: exit now
  standalone,  // no session bus (or the name could not be claimed): run unchecked
};

// Called in the primary instance, on the main loop, for every later launch.
using LaunchHandler = std::function<void(const std::vector<std::string>& links)>;

// Claims `app_id` on the session bus. Call before the window exists so that a second
// launch exits quickly.
InstanceRole claim_single_instance(const std::string& app_id, const std::vector<std::string>& links,
                                   LaunchHandler on_launched);

// Gives the name back (before the process image is replaced on restart), so the
// restarted image can claim it again instead of handing over to itself.
void release_single_instance();

}  // namespace velnix::platform
