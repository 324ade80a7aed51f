// Choosing people to add: chips in a token field, a live search, one "Ajouter" for all.
import { X } from 'lucide-react';
import { useRef, useState } from 'react';
import type { ActorSummary, Channel, Id } from '../api/types';
import { Avatar } from '../conversation/shared';
import { useT } from '../i18n';
import { prefixedName } from './channelRules';
import { CloseButton } from './CloseButton';
import { useActorSearch } from './useActorSearch';

interface AddPeopleViewProps {
  channel: Channel;
  memberIds: ReadonlySet<Id>;
  chosen: ActorSummary[];
  adding: boolean;
  onChoose: (actor: ActorSummary) => void;
  onUnchoose: (actorId: Id) => void;
  onAdd: () => void;
  onBack: () => void;
}

const isAgentActor = (actor: ActorSummary) => (actor.type ?? '').includes('Agent');

function ActorAvatar({ actor, size }: { actor: ActorSummary; size: number }) {
  return (
    <Avatar
      name={actor.displayName}
      actorId={actor.id}
      avatarUrl={actor.avatarUrl}
      actorType={actor.actorType}
      avatarColor={actor.avatarColor}
      isAgent={isAgentActor(actor)}
      size={size}
    />
  );
}

export function AddPeopleView({ channel, memberIds, chosen, adding, onChoose, onUnchoose, onAdd, onBack }: AddPeopleViewProps) {
  const t = useT();
  const [text, setText] = useState('');
  const { results, searching, search, clear } = useActorSearch();
  const input = useRef<HTMLInputElement>(null);
  const name = prefixedName(channel);
  const chosenIds = new Set(chosen.map((a) => a.id));

  const choose = (actor: ActorSummary) => {
    if (memberIds.has(actor.id) || chosenIds.has(actor.id)) return;
    onChoose(actor);
    setText('');
    clear();
    input.current?.focus();
  };

  return (
    <div className="space-y-3" data-testid="add-people">
      <div className="flex items-start justify-between">
        <div>
          <h3 className="text-sm font-semibold text-gray-900">{t('common.detailsAddPeopleTo', { channel: name })}</h3>
          <p className="text-xs text-gray-500">{name}</p>
        </div>
        <CloseButton onClick={onBack} />
      </div>
      <div className="flex flex-wrap items-center gap-1.5 rounded-md border border-gray-300 px-2 py-1.5">
        {chosen.map((actor) => (
          <span key={actor.id} data-chip={actor.id} className="inline-flex items-center gap-1 rounded bg-indigo-50 px-1.5 py-0.5 text-sm">
            <ActorAvatar actor={actor} size={20} />
            {actor.displayName}
            <button
              type="button"
              aria-label={`${t('common.detailsRemove')} ${actor.displayName}`}
              onClick={() => onUnchoose(actor.id)}
              className="text-gray-400 hover:text-gray-700"
            >
              <X size={12} aria-hidden="true" />
            </button>
          </span>
        ))}
        <input
          ref={input}
          autoFocus
          value={text}
          aria-label={t('common.detailsSearchPeople')}
          placeholder={chosen.length === 0 ? t('common.detailsSearchPeople') : ''}
          onChange={(event) => {
            setText(event.target.value);
            search(event.target.value);
          }}
          className="min-w-[8rem] flex-1 py-0.5 text-sm outline-none"
        />
      </div>
      {(searching || results.length > 0) && (
        <ul className="max-h-[192px] overflow-y-auto rounded-md border border-gray-200" data-testid="actor-results">
          {searching ? (
            <li className="px-3 py-2 text-sm text-gray-400">...</li>
          ) : (
            results.map((actor) => {
              const member = memberIds.has(actor.id);
              return (
                <li key={actor.id}>
                  <button
                    type="button"
                    disabled={member || chosenIds.has(actor.id)}
                    onClick={() => choose(actor)}
                    className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-gray-50 disabled:opacity-50"
                  >
                    <ActorAvatar actor={actor} size={32} />
                    <span className="flex-1 truncate">{actor.displayName}</span>
                    {member && <span className="text-xs text-gray-500">{t('common.detailsAlreadyMember')}</span>}
                  </button>
                </li>
              );
            })
          )}
        </ul>
      )}
      {chosen.length > 0 && (
        <button
          type="button"
          disabled={adding}
          onClick={onAdd}
          className="rounded-md bg-indigo-600 px-4 py-1.5 text-sm text-white hover:bg-indigo-700 disabled:opacity-60"
        >
          {adding ? '...' : t('common.detailsAddButton')}
        </button>
      )}
    </div>
  );
}
