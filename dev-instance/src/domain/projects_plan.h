// What an agent proposes for a project: its tickets (some for people, some for the agent,
// some with sub-tickets) and the plan message that presents them for approval.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace velnix::dev {

using json = nlohmann::json;

/// The tickets of a plan, all "open". Picked from the project's name and description; a
/// revision adds a check-point with the team. One agent ticket will be blocked once and
/// another fail once on the way (the keys "hiccup" and "hiccupSeen", never shown).
json plan_tickets(const std::string& label, const std::string& description, std::int64_t revision,
                  std::mt19937_64& rng);

/// The agent's message presenting the plan (Markdown).
std::string plan_text(const std::string& label, const json& tickets, const std::string& agent_name,
                      std::int64_t revision);

/// The approval buttons under the plan message.
json plan_blocks(const std::string& project_id, const json& tickets, const std::string& agent_name);

/// Tickets as clients read them: the engine's own keys left out.
json public_tickets(const json& tickets);

}  // namespace velnix::dev
