// A direct conversation with one or more people or agents, found by a search that runs
// 300 ms after typing pauses.
import { X } from 'lucide-react';
import { useCallback, useRef, useState, type KeyboardEvent } from 'react';
import { useApi } from '../../api/context';
import type { ActorSummary, Id } from '../../api/types';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import { CreateDialogFrame, DialogButtons, ErrorText } from './CreateDialogFrame';
import type { CreationDialogProps } from './NewChannelDialog';
import { isAgentResult, PeopleResults } from './PeopleResults';
import { useCreation } from './useCreation';
import { useDelayedSearch } from './useDelayedSearch';

export const PEOPLE_SEARCH_DELAY_MS = 300;
const MIN_SEARCH_LENGTH = 2;

// Blanks count: " a" is long enough to ask.
const queryFor = (text: string) => (text.length < MIN_SEARCH_LENGTH ? null : text);

export interface NewDirectDialogProps extends CreationDialogProps {
  currentUserId: Id;
}

function Chip({ actor, onRemove }: { actor: ActorSummary; onRemove: () => void }) {
  return (
    <span data-chip={actor.id} className="flex items-center gap-1 rounded-md bg-white/10 py-0.5 pl-1 pr-1.5 text-xs text-gray-100">
      <Avatar
        name={actor.displayName}
        actorId={actor.id}
        avatarUrl={actor.avatarUrl}
        actorType={actor.actorType}
        avatarColor={actor.avatarColor}
        isAgent={isAgentResult(actor)}
        size={16}
      />
      {actor.displayName}
      <button type="button" aria-label={`Retirer ${actor.displayName}`} onClick={onRemove} className="text-gray-400 hover:text-white">
        <X size={12} aria-hidden="true" />
      </button>
    </span>
  );
}

export function NewDirectDialog({ onClose, currentUserId }: NewDirectDialogProps) {
  const t = useT();
  const { me, directs } = useApi();
  const [chosen, setChosen] = useState<ActorSummary[]>([]);
  const [text, setText] = useState('');
  const field = useRef<HTMLInputElement>(null);
  const { creating, error, create } = useCreation('Erreur', onClose);

  // A new `run` when the chosen people change makes the search run again without them.
  const run = useCallback(
    (q: string) =>
      me.searchActors(q).then((found) =>
        (Array.isArray(found) ? found : []).filter((a) => a.id !== currentUserId && !chosen.some((c) => c.id === a.id)),
      ),
    [me, currentUserId, chosen],
  );
  const { results, searching } = useDelayedSearch(text, { delayMs: PEOPLE_SEARCH_DELAY_MS, queryFor, run });

  const choose = (actor: ActorSummary) => {
    setChosen((was) => [...was, actor]);
    setText('');
    field.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && results.length > 0) {
      event.preventDefault();
      choose(results[0]);
    } else if (event.key === 'Backspace' && text === '' && chosen.length > 0) {
      setChosen((was) => was.slice(0, -1));
    }
  };

  const start = () => {
    if (chosen.length === 0) return;
    const ids = chosen.map((c) => c.id);
    create(() => directs.create(ids));
  };

  const nothingFound = text.length >= MIN_SEARCH_LENGTH && !searching && results.length === 0;

  return (
    <CreateDialogFrame title={t('directs.newMessage', 'Nouveau message')} onClose={onClose} testId="new-direct-dialog">
      <div className="space-y-3">
        <div className="flex flex-wrap items-center gap-1.5 rounded-lg border border-white/10 bg-gray-800 px-2 py-1.5 focus-within:border-indigo-500">
          {chosen.map((actor) => (
            <Chip key={actor.id} actor={actor} onRemove={() => setChosen((was) => was.filter((c) => c.id !== actor.id))} />
          ))}
          <input
            ref={field}
            type="text"
            autoFocus
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKeyDown}
            placeholder={chosen.length === 0 ? t('directs.searchPlaceholder', 'Rechercher un utilisateur...') : undefined}
            aria-label={t('directs.searchPlaceholder', 'Rechercher un utilisateur...')}
            className="min-w-[8rem] flex-1 bg-transparent py-0.5 text-sm text-white placeholder-gray-500 outline-none"
          />
        </div>
        {(searching || results.length > 0) && <PeopleResults results={results} searching={searching} onChoose={choose} />}
        {nothingFound && <p className="px-1 text-sm text-gray-400">{t('common.noResults')}</p>}
        <ErrorText text={error} />
        <DialogButtons
          cancelLabel={t('common.cancel', 'Annuler')}
          createLabel={t('directs.start', 'Démarrer')}
          creating={creating}
          disabled={chosen.length === 0 || creating}
          onCancel={onClose}
          onCreate={start}
        />
      </div>
    </CreateDialogFrame>
  );
}
