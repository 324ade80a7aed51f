// What the demo agent does in a run, written down in advance as a list of steps that the
// mission engine plays one at a time. The same seed gives the same steps, so a run can be
// replayed exactly under `--random-seed`.
//
// A step is a JSON object with "op":
//   "status"  {status}                     the run's status changes
//   "event"   {event}                      a technical event (thinking, tool, todos, metrics…)
//   "say"     {text}                       an agent message, mirrored in the channel
//   "result"  {text}                       the run's final answer, mirrored in the channel
//   "ask"     {kind, prompt, options, multi, new_run}  a question; the run waits for the answer
//   "deliver" {name, content_type, body}   a file the mission delivers
//   "site"    {url}                        the address of the site the mission published
#pragma once

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velnix::dev {

struct MissionPlan {
  std::string topic;               // what the mission is about (its title)
  std::vector<std::string> asks;   // interaction kinds asked, in order: confirm, choice, multi_choice, question, link
  bool deliverables = true;        // files and a site address before the result
  bool fail = false;               // the run ends in "failed" instead of "done"
  std::string site_url;            // published with the deliverables
};

/// The first run of a mission.
nlohmann::json first_run_script(const MissionPlan& plan, std::mt19937_64& rng);
/// A run that takes up a request made after the previous run ended (wake, channel message)
/// or an answer that needs a fresh run; `rest` are steps left over from the previous run.
nlohmann::json follow_up_script(const std::string& topic, const std::string& request, std::mt19937_64& rng,
                                const nlohmann::json& rest = nlohmann::json::array());
/// The kinds an interaction may have as the control interface names them.
bool is_interaction_kind(const std::string& kind);

}  // namespace velnix::dev
