// What an agent card and an agent row say about an agent: the agent's `presentation` is
// what its owner wrote for people and wins over the agent's own fields.
import type { AgentProfile } from '../../api/types';

const MAX_EXPERTISE = 4;

function present(text: string | null | undefined): string | undefined {
  return typeof text === 'string' && text !== '' ? text : undefined;
}

export function agentJobTitle(agent: AgentProfile): string | undefined {
  return present(agent.presentation?.jobTitle) ?? present(agent.jobTitle);
}

export function agentSummary(agent: AgentProfile): string | undefined {
  return (
    present(agent.presentation?.headline) ??
    present(agent.headline) ??
    present(agent.description) ??
    present(agent.presentation?.bio) ??
    present(agent.bio)
  );
}

/** The expertise words, blanks dropped, at most the first four. */
export function agentExpertise(agent: AgentProfile): string[] {
  const words = agent.presentation?.expertise ?? agent.expertise;
  if (!Array.isArray(words)) return [];
  return words.filter((w): w is string => typeof w === 'string' && w.trim() !== '').slice(0, MAX_EXPERTISE);
}

export function agentToolCount(agent: AgentProfile): number {
  return Array.isArray(agent.tools) ? agent.tools.length : 0;
}
