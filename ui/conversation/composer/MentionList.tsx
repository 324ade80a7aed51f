// The floating list of a suggestion popup.
import { Bot, FileText, Hash, Lock, Terminal, User } from 'lucide-react';
import { useId, useLayoutEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import type { ActorMentionCandidate, ChannelMentionCandidate, DocumentMentionCandidate, SlashCommand } from '../../api/types';
import { AGENT_TYPE, itemText, type SuggestionItem, type SuggestionKind } from './suggestionItems';
import type { SuggestionPopup } from './suggestionPopup';

function RowIcon({ kind, item }: { kind: SuggestionKind; item: SuggestionItem }) {
  switch (kind) {
    case 'actor':
      return (item as ActorMentionCandidate).type === AGENT_TYPE ? (
        <Bot size={14} className="text-indigo-500" />
      ) : (
        <User size={14} className="text-gray-500" />
      );
    case 'document':
      return <FileText size={14} className="text-green-600" />;
    case 'channel':
      return (item as ChannelMentionCandidate).channelType === 'private' ? <Lock size={14} /> : <Hash size={14} />;
    default:
      return <Terminal size={14} className="text-amber-600" />;
  }
}

function RowNote({ kind, item }: { kind: SuggestionKind; item: SuggestionItem }) {
  let note: string | null | undefined = null;
  if (kind === 'actor') {
    const actor = item as ActorMentionCandidate;
    if (actor.isMember === false) {
      return <span className="rounded-full bg-amber-100 px-1.5 text-[10px] text-amber-700">Not in channel</span>;
    }
    if (actor.type === AGENT_TYPE) note = 'agent';
  } else if (kind === 'document') note = (item as DocumentMentionCandidate).contentType;
  else if (kind === 'channel') note = (item as ChannelMentionCandidate).channelType;
  else note = (item as SlashCommand).description;
  return note ? <span className="truncate text-xs text-gray-500">{note}</span> : null;
}

/** Names of the lists, read by screen readers. */
const LIST_LABELS: Record<SuggestionKind, string> = {
  actor: 'Personnes et agents à mentionner',
  document: 'Documents à mentionner',
  channel: 'Canaux à mentionner',
  command: 'Commandes',
};

function placement(rect: DOMRect | null) {
  if (!rect) return { left: 0, bottom: 0 };
  return { left: rect.left, bottom: window.innerHeight - rect.top + 8 };
}

export function MentionList({ popup }: { popup: SuggestionPopup }) {
  const state = useSyncExternalStore(popup.subscribe, popup.get);
  const [position, setPosition] = useState(() => placement(null));
  const listRef = useRef<HTMLDivElement>(null);
  const idBase = useId();
  // The editor the list belongs to, when the keyboard has come into the list.
  const cameFrom = useRef<HTMLElement | null>(null);

  useLayoutEffect(() => {
    if (state) setPosition(placement(state.clientRect?.() ?? null));
  }, [state]);

  useLayoutEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>('[aria-selected="true"]');
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [state?.highlighted]);

  if (!state || state.items.length === 0) return null;
  const optionId = (index: number) => `${idBase}-option-${index}`;

  // The list is reachable with Tab too (it scrolls): there the same keys as in the editor.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      cameFrom.current?.focus();
      return;
    }
    if (event.key === 'Tab' || !popup.keyDown(event.key)) return;
    event.preventDefault();
    if (event.key === 'Enter') cameFrom.current?.focus();
  };
  const firstOutsider =
    state.kind === 'actor' ? state.items.findIndex((item) => (item as ActorMentionCandidate).isMember === false) : -1;

  return createPortal(
    <div
      ref={listRef}
      role="listbox"
      aria-label={LIST_LABELS[state.kind]}
      aria-activedescendant={optionId(state.highlighted)}
      tabIndex={0}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        if (event.relatedTarget instanceof HTMLElement) cameFrom.current = event.relatedTarget;
      }}
      data-suggestions={state.kind}
      className="fixed z-[1000] max-h-48 w-72 overflow-y-auto rounded-lg border border-gray-200 bg-white py-1 shadow-lg"
      style={{ left: position.left, bottom: position.bottom }}
    >
      {state.items.map((item, index) => (
        <div key={`${index}-${(item as { id: string }).id}`}>
          {index === firstOutsider && <div className="px-3 pt-1 text-[10px] uppercase text-gray-500">Not in channel</div>}
          <div
            role="option"
            id={optionId(index)}
            aria-selected={index === state.highlighted}
            onMouseEnter={() => popup.highlight(index)}
            // Choosing must not take the focus from the editor.
            onMouseDown={(event) => {
              event.preventDefault();
              state.choose(item);
            }}
            className={`flex cursor-pointer items-center gap-2 px-3 py-1.5 text-sm ${
              index === state.highlighted ? 'bg-indigo-600 text-white' : 'text-gray-800'
            }`}
          >
            <RowIcon kind={state.kind} item={item} />
            <span className="flex-1 truncate">
              {state.kind === 'command' ? `/${itemText(state.kind, item)}` : itemText(state.kind, item)}
            </span>
            <RowNote kind={state.kind} item={item} />
          </div>
        </div>
      ))}
    </div>,
    document.body,
  );
}
