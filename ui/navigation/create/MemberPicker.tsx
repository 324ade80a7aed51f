// People to add to a new channel: pills for the chosen ones and a search 250 ms after
// typing pauses (people only, no agents).
import { Check, X } from 'lucide-react';
import { useCallback, useState } from 'react';
import { useApi } from '../../api/context';
import type { ActorSummary } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import { FIELD_CLASS } from './CreateDialogFrame';
import { useDelayedSearch } from './useDelayedSearch';

export const MEMBER_SEARCH_DELAY_MS = 250;

const queryFor = (text: string) => (text.trim().length < 2 ? null : text.trim());

export function MemberPicker({ chosen, onChange }: { chosen: ActorSummary[]; onChange: (people: ActorSummary[]) => void }) {
  const t = useT();
  const me = useApi().me;
  const [text, setText] = useState('');
  const run = useCallback((q: string) => me.searchActors(q, { includeAgents: false }), [me]);
  const { results } = useDelayedSearch(text, { delayMs: MEMBER_SEARCH_DELAY_MS, queryFor, run });

  const isChosen = (person: ActorSummary) => chosen.some((c) => c.id === person.id);
  const toggle = (person: ActorSummary) => {
    onChange(isChosen(person) ? chosen.filter((c) => c.id !== person.id) : [...chosen, person]);
    setText('');
  };
  const anyNew = results.some((r) => !isChosen(r));

  return (
    <div className="space-y-2">
      {chosen.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {chosen.map((person) => (
            <button
              key={person.id}
              type="button"
              data-chip={person.id}
              aria-label={`Retirer ${person.displayName}`}
              onClick={() => onChange(chosen.filter((c) => c.id !== person.id))}
              className="flex items-center gap-1 rounded-full bg-indigo-600 px-2.5 py-0.5 text-xs text-white hover:bg-indigo-500"
            >
              {person.displayName}
              <X size={12} aria-hidden="true" />
            </button>
          ))}
        </div>
      )}
      <input
        type="text"
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder={t('channels.searchPerson', 'Rechercher une personne…')}
        aria-label={t('channels.searchPerson', 'Rechercher une personne…')}
        className={FIELD_CLASS}
      />
      {anyNew && (
        <ul data-testid="member-results" className="max-h-[8rem] overflow-y-auto rounded-lg border border-white/10">
          {results.map((person) => (
            <li key={person.id}>
              <button
                type="button"
                onClick={() => toggle(person)}
                className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-200 hover:bg-white/10"
              >
                <Avatar
                  name={person.displayName}
                  actorId={person.id}
                  avatarUrl={person.avatarUrl}
                  actorType={person.actorType}
                  avatarColor={person.avatarColor}
                  size={24}
                />
                <span className="flex-1 truncate">{person.displayName}</span>
                {isChosen(person) && <Check size={14} aria-hidden="true" className="text-indigo-400" />}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
