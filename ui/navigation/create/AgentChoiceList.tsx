// The agents a project can be given to, one chosen at a time.
import type { AgentProfile, Id } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import { agentExpertise, agentJobTitle, agentSummary } from '../../missions/agents/agentPresentation';

const BOX = 'rounded-lg border border-white/10 px-3 py-4 text-center text-sm text-gray-400';

export function AgentChoiceList({
  agents,
  loading,
  chosenId,
  onChoose,
}: {
  agents: AgentProfile[];
  loading: boolean;
  chosenId: Id | null;
  onChoose: (agentId: Id) => void;
}) {
  const t = useT();
  if (loading) return <div className={BOX}>...</div>;
  if (agents.length === 0) return <div className={BOX}>{t('agentModal.noAgents', 'Aucun agent disponible')}</div>;
  return (
    <div role="radiogroup" aria-label={t('common.projectModal.selectAgent')} className="max-h-[13rem] space-y-1.5 overflow-y-auto">
      {agents.map((agent) => {
        const chosen = agent.id === chosenId;
        const jobTitle = agentJobTitle(agent);
        const summary = agentSummary(agent);
        const expertise = agentExpertise(agent).slice(0, 3);
        return (
          <button
            key={agent.id}
            type="button"
            role="radio"
            aria-checked={chosen}
            data-agent-id={agent.id}
            onClick={() => onChoose(agent.id)}
            className={`flex w-full items-start gap-3 rounded-lg border p-2.5 text-left transition ${
              chosen ? 'border-indigo-500 bg-indigo-500/10' : 'border-white/10 hover:border-white/20'
            }`}
          >
            <Avatar
              name={agent.displayName}
              actorId={agent.id}
              avatarUrl={agent.avatarUrl}
              avatarColor={agent.avatarColor}
              isAgent
              size={36}
            />
            <span className="min-w-0 flex-1">
              <span className="block truncate text-sm font-medium text-white">{agent.displayName}</span>
              {jobTitle && <span className="block truncate text-xs text-indigo-400">{jobTitle}</span>}
              {summary && <span className="line-clamp-2 text-xs text-gray-400">{summary}</span>}
              {expertise.length > 0 && <span className="block truncate text-[11px] text-gray-400">{expertise.join(' · ')}</span>}
            </span>
          </button>
        );
      })}
    </div>
  );
}
