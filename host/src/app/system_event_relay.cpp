#include "app/system_event_relay.h"

namespace velnix {

SystemEventRelay::SystemEventRelay(Emit emit, bool network_available, Clock clock)
    : emit_(std::move(emit)), clock_(std::move(clock)), available_(network_available) {}

void SystemEventRelay::prepare_for_sleep(bool going_to_sleep) {
  // Before sleep there is nothing to do: the connection is checked once the system is back.
  if (!going_to_sleep) emit_(kResumed, Json::object());
}

void SystemEventRelay::network_changed(bool available) {
  const bool was_available = available_;
  available_ = available;
  if (!available) {
    told_available_ = false;
    if (was_available) emit_(kNetworkChanged, Json{{"available", false}});
    return;
  }
  const auto now = clock_();
  // Coming back is always told; further changes while available only once per interval.
  if (was_available && told_available_ && now - told_at_ < kCoalesce) return;
  told_available_ = true;
  told_at_ = now;
  emit_(kNetworkChanged, Json{{"available", true}});
}

}  // namespace velnix
