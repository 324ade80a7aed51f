import { Search } from 'lucide-react';
import type { ActorSummary } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';

/** Actor search results mark a person with "User"; any other type is an agent. */
export const isAgentResult = (actor: ActorSummary) => actor.type !== 'User';

export function PeopleResults({
  results,
  searching,
  onChoose,
}: {
  results: ActorSummary[];
  searching: boolean;
  onChoose: (actor: ActorSummary) => void;
}) {
  const t = useT();
  if (!searching && results.length === 0) return null;
  return (
    <div data-testid="people-results" className="max-h-[12rem] overflow-y-auto rounded-lg border border-white/10">
      {results.length === 0 ? (
        <p className="flex items-center gap-2 px-3 py-2 text-sm text-gray-400">
          <Search size={14} aria-hidden="true" className="animate-pulse" />
          {t('common.searching', 'Recherche...')}
        </p>
      ) : (
        <ul>
          {results.map((actor) => {
            const agent = isAgentResult(actor);
            return (
              <li key={actor.id}>
                <button
                  type="button"
                  onClick={() => onChoose(actor)}
                  className="flex w-full items-center gap-2.5 px-3 py-1.5 text-left hover:bg-white/10"
                >
                  <Avatar
                    name={actor.displayName}
                    actorId={actor.id}
                    avatarUrl={actor.avatarUrl}
                    actorType={actor.actorType}
                    avatarColor={actor.avatarColor}
                    isAgent={agent}
                    size={28}
                    className="rounded-full!"
                  />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm text-gray-100">{actor.displayName}</span>
                    {agent && <span className="block text-xs text-gray-400">Agent</span>}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
