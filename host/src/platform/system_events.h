#pragma once
// What the system says about sleep and the network, for the page's live connection: after
// a resume or a network change a connection may be dead without anyone noticing yet.
#include <functional>
#include <memory>

namespace velnix::platform {

// Called on the main loop.
struct SystemEventHandlers {
  // logind's PrepareForSleep: true before the system sleeps, false once it has resumed.
  std::function<void(bool going_to_sleep)> on_prepare_for_sleep;
  // The network monitor's "network-changed", with whether a network is available.
  std::function<void(bool available)> on_network_changed;
};

class SystemEventWatch {
 public:
  virtual ~SystemEventWatch() = default;
  // Whether a network is available now.
  virtual bool network_available() const = 0;
};

// Starts watching; stops when the watch is destroyed. A missing system bus or service is
// harmless: that source stays silent.
std::unique_ptr<SystemEventWatch> watch_system_events(SystemEventHandlers handlers);

}  // namespace velnix::platform
