// The scripted agent of direct conversations: it shows that it is thinking, then writing,
// and answers a person's message with a reply picked from the words of that message.
#pragma once

#include <string>

#include "domain/workspace.h"

namespace velnix::dev::agent_replies {

/// How long the agent takes, counted from the person's message.
inline constexpr std::chrono::milliseconds kThinkingAfter{300}, kWritingAfter{900}, kAnswerAfter{1600};

/// The answer to `content`: a greeting, thanks, a question or anything else each get theirs.
std::string scripted_reply(const User& agent, const User& sender, const std::string& content, std::int64_t turn);

/// Plays the agent's answer to `m` on the workspace's scheduler when `c` is a direct
/// conversation between a person and an agent; nothing without a scheduler.
void schedule(Workspace& ws, const Channel& c, const Message& m);

/// "agent_activity" and "agent_activity_end" for a channel. Not kept in the channel's log: a
/// replay long after would show an agent busy that is not.
void announce_activity(Workspace& ws, const std::string& channel_id, const User& agent, const std::string& status);
void end_activity(Workspace& ws, const std::string& channel_id, const User& agent);

}  // namespace velnix::dev::agent_replies
