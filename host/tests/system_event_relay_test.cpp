/*
 * Plays scripted sleep, network and waiting steps into a SystemEventRelay and compares the events
 * it emits with an expected list. The relay gets its output callback and its clock from the test,
 * so time moves only on a wait step and no case really sleeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/system_event_relay.h"

namespace velnix {
namespace {

using std::chrono::milliseconds;

// value matters for sleep and network steps, ms only for waits.
struct Step {
  enum Kind { kSleep, kNetwork, kWait } kind;
  bool value = false;
  int ms = 0;
};

Step sleep(bool going) { return {Step::kSleep, going}; }
Step network(bool available) { return {Step::kNetwork, available}; }
Step wait(int ms) { return {Step::kWait, false, ms}; }

struct RelayCase {
  const char* name;
  bool initially_available;
  std::vector<Step> steps;
  std::vector<std::string> told;
};

class RelayTable : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayTable, TellsThePageWhatItNeeds) {
  const auto& c = GetParam();
  std::vector<std::string> told;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // The clock lambda captures now by reference, so each kWait step changes what the relay reads
  // next.
  SystemEventRelay relay([&](const std::string& name, const Json& payload) { told.push_back(name + " " + payload.dump()); },
                         c.initially_available, [&] { return now; });
  for (const auto& step : c.steps) {
    switch (step.kind) {
      case Step::kSleep: relay.prepare_for_sleep(step.value); break;
      case Step::kNetwork: relay.network_changed(step.value); break;
      case Step::kWait: now += milliseconds(step.ms); break;
    }
  }
  // Compares order and count too, so a missing or repeated event fails.
  EXPECT_EQ(told, c.told) << c.name;
}

const std::string kResumed = "system://resumed {}";
const std::string kUp = R"(system://network-changed {"available":true})";
const std::string kDown = R"(system://network-changed {"available":false})";

// A repeated "unavailable" is dropped, but a repeated "available" is told again once enough time
// has passed: at 0, 10 and 20 ms it is told once, at 0 and 2000 ms twice. A real change is not
// held back, so up, down at 10 ms and up at 20 ms gives three events. Tests are named by index
// because googletest does not accept spaces in names.
INSTANTIATE_TEST_SUITE_P(
    Signals, RelayTable,
    ::testing::Values(
        RelayCase{"going to sleep tells nothing, resuming tells", true, {sleep(true), wait(60000), sleep(false)}, {kResumed}},
        RelayCase{"a resume without a sleep seen first still tells", true, {sleep(false)}, {kResumed}},
        RelayCase{"the network lost and back", true, {network(false), network(false), network(true)}, {kDown, kUp}},
        RelayCase{"back after starting offline", false, {network(true)}, {kUp}},
        RelayCase{"a burst of changes is told once", true, {network(true), wait(10), network(true), wait(10), network(true)}, {kUp}},
        RelayCase{"a later change is told again", true, {network(true), wait(2000), network(true)}, {kUp, kUp}},
        RelayCase{"coming back right after a change is always told", true,
                  {network(true), wait(10), network(false), wait(10), network(true)}, {kUp, kDown, kUp}}),
    [](const ::testing::TestParamInfo<RelayCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace velnix
