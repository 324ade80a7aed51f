import { MessageSquare } from 'lucide-react';
import type { AgentProfile } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import { agentExpertise, agentJobTitle, agentSummary, agentToolCount } from './agentPresentation';

export interface AgentCardProps {
  agent: AgentProfile;
  starting: boolean;
  onStart: () => void;
}

function Abilities({ agent }: { agent: AgentProfile }) {
  const t = useT();
  const expertise = agentExpertise(agent);
  if (expertise.length > 0) {
    return (
      <ul className="mt-1.5 flex flex-wrap gap-1" aria-label="Expertise">
        {expertise.map((word, index) => (
          <li key={`${index}-${word}`} title={word} className="max-w-[160px] truncate rounded bg-indigo-50 px-1.5 py-0.5 text-[11px] text-indigo-700">
            {word}
          </li>
        ))}
      </ul>
    );
  }
  const tools = agentToolCount(agent);
  return tools > 0 ? <p className="mt-1.5 text-[11px] text-gray-500">{t('common.agentModal.tools', { count: tools })}</p> : null;
}

export function AgentCard({ agent, starting, onStart }: AgentCardProps) {
  const t = useT();
  const jobTitle = agentJobTitle(agent);
  const summary = agentSummary(agent);
  return (
    <li data-agent-id={agent.id} className="flex gap-3 rounded-lg border border-gray-200 p-3">
      <Avatar name={agent.displayName} actorId={agent.id} avatarUrl={agent.avatarUrl} avatarColor={agent.avatarColor} isAgent size={44} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <h3 className="truncate text-sm font-semibold text-gray-900">{agent.displayName}</h3>
          {agent.model && <span className="shrink-0 rounded bg-gray-100 px-1.5 py-0.5 font-mono text-[10px] text-gray-600">{agent.model}</span>}
        </div>
        {jobTitle && <p className="truncate text-xs text-indigo-600">{jobTitle}</p>}
        {summary && <p className="mt-0.5 line-clamp-2 text-xs text-gray-600">{summary}</p>}
        <Abilities agent={agent} />
        <button
          type="button"
          onClick={onStart}
          disabled={starting}
          className="mt-2 inline-flex items-center gap-1.5 rounded-md bg-indigo-600 px-2.5 py-1 text-xs font-medium text-white transition hover:bg-indigo-500 disabled:opacity-60"
        >
          <MessageSquare size={13} aria-hidden="true" />
          {starting ? '...' : t('common.agentModal.startChat')}
        </button>
      </div>
    </li>
  );
}
