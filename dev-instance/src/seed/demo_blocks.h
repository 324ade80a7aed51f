// The interactive blocks of the demo messages, one builder per showcase.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velnix::dev::seed {

/// Header, status section, progress, context notes, divider and a foldable log.
nlohmann::json deployment_blocks();
/// An approval: a warning section and Approve / Reject / Details buttons.
nlohmann::json approval_blocks();
/// A form with every field kind: select, text, date, checkbox, text area.
nlohmann::json preferences_form_blocks();
/// A form meant for one person only.
nlohmann::json budget_form_blocks(const std::string& addressee_id);
/// A prompt to add a mentioned person who is not in the channel.
nlohmann::json mention_invite_blocks(const std::string& actor_name, const std::string& actor_id);
/// A two-button question, as the server's ephemeral prompts ask.
nlohmann::json yes_no_blocks(const std::string& block_id, const std::string& question);
/// A choice among three answers.
nlohmann::json summary_format_blocks();

}  // namespace velnix::dev::seed
