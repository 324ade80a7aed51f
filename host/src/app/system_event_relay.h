#pragma once
// Turns what the system reports about sleep and the network into events for the page
// ("system://resumed", "system://network-changed" with `available`), which then checks
// its live connection at once instead of waiting for its liveness timer.
#include <chrono>
#include <functional>
#include <string>

#include "core/dispatcher.h"

namespace velnix {

class SystemEventRelay {
 public:
  using Emit = std::function<void(const std::string& name, const Json& payload)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr const char* kResumed = "system://resumed";
  static constexpr const char* kNetworkChanged = "system://network-changed";
  // The network monitor reports one change as a burst of signals; within this interval
  // a change that leaves the network available is told once.
  static constexpr std::chrono::milliseconds kCoalesce{2000};

  SystemEventRelay(Emit emit, bool network_available, Clock clock = std::chrono::steady_clock::now);

  void prepare_for_sleep(bool going_to_sleep);
  void network_changed(bool available);

 private:
  Emit emit_;
  Clock clock_;
  bool available_;
  bool told_available_ = false;
  std::chrono::steady_clock::time_point told_at_{};
};

}  // namespace velnix
