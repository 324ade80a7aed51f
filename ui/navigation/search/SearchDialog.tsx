// The search dialog: channels found in the store as the user types, people, messages and
// documents from the server once the typing pauses, and the recent searches.
import { Clock, FileText, Hash, Lock, MessageSquare, Search, X } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useApi } from '../../api/context';
import { Avatar } from '../../conversation/shared';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import { useT } from '../../i18n';
import { useAppStore } from '../../state/appStore';
import { clearRecentSearches, readRecentSearches, rememberSearch } from './recentSearches';
import { channelItems, documentPageUrl, moveSelection, type SearchItem, type SearchItemType } from './searchItems';
import { useServerSearch } from './useServerSearch';

export interface SearchDialogProps {
  open: boolean;
  onClose: () => void;
}

const FOCUS_DELAY_MS = 50;

const GROUPS: { type: SearchItemType; key: string }[] = [
  { type: 'channel', key: 'common.channels' },
  { type: 'person', key: 'common.people' },
  { type: 'message', key: 'common.messages' },
  { type: 'document', key: 'common.documents' },
];

function ChannelIcon({ channelType }: { channelType?: string }) {
  if (channelType === 'private') return <Lock size={14} aria-hidden="true" />;
  if (channelType === 'direct') return <MessageSquare size={14} aria-hidden="true" />;
  return <Hash size={14} aria-hidden="true" />;
}

function ItemBody({ item }: { item: SearchItem }) {
  switch (item.type) {
    case 'channel':
      return (
        <>
          <ChannelIcon channelType={item.channelType} />
          <span className="truncate">{item.label}</span>
        </>
      );
    case 'person':
      return (
        <>
          <Avatar
            name={item.label}
            actorId={item.id}
            avatarUrl={item.avatarUrl}
            actorType={item.actorType}
            avatarColor={item.avatarColor}
            isAgent={Boolean(item.actorClass) && item.actorClass !== 'User'}
            size={20}
          />
          <span className="truncate">{item.label}</span>
        </>
      );
    case 'message':
      return (
        <>
          <MessageSquare size={14} aria-hidden="true" className="shrink-0" />
          <span className="min-w-0 flex-1">
            <span className="block truncate">{item.label}</span>
            <span className="block truncate text-xs text-gray-500">{item.subtitle}</span>
          </span>
        </>
      );
    case 'document':
      return (
        <>
          <FileText size={14} aria-hidden="true" className="shrink-0" />
          <span className="truncate">{item.label}</span>
          {item.subtitle && <span className="truncate text-xs text-gray-500">{item.subtitle}</span>}
        </>
      );
  }
}

function Hint({ keys, text }: { keys: string; text: string }) {
  return (
    <span>
      <kbd className="rounded border border-gray-200 bg-white px-1 font-sans">{keys}</kbd> {text}
    </span>
  );
}

export function SearchDialog({ open, onClose }: SearchDialogProps) {
  const t = useT();
  const api = useApi();
  const navigate = useNavigate();
  const channels = useAppStore((s) => s.channels);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const [recent, setRecent] = useState<string[]>(() => readRecentSearches());
  const field = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const idBase = useId();
  // Escape closes from anywhere in the dialog, not only from the field.
  useFocusScope(box, open, { initial: 'input', onEscape: onClose });
  const server = useServerSearch(api, query);

  useEffect(() => {
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const channelResults = useMemo(() => channelItems(channels, query), [channels, query]);
  const items = useMemo(
    () => [...channelResults, ...server.people, ...server.messages, ...server.documents],
    [channelResults, server],
  );
  // A list that grows or shrinks starts its selection over.
  const [seenLength, setSeenLength] = useState(items.length);
  if (seenLength !== items.length) {
    setSeenLength(items.length);
    setSelected(0);
  }

  if (!open) return null;

  const openItem = (item: SearchItem) => {
    const trimmed = query.trim();
    if (trimmed) setRecent(rememberSearch(trimmed));
    onClose();
    switch (item.type) {
      case 'channel':
        navigate(`/channels/${item.id}`);
        break;
      case 'message':
        navigate(`/channels/${item.channelId}`);
        break;
      case 'document':
        window.open(documentPageUrl(api.baseUrl, item.documentId ?? item.id), '_blank', 'noopener,noreferrer');
        break;
      case 'person':
        api.directs.create([item.id]).then(
          (direct) => navigate(`/channels/${direct.id}`),
          () => {},
        );
        break;
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const moved = moveSelection(event.key, selected, items.length);
    if (moved !== null) {
      event.preventDefault();
      setSelected(moved);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (items[selected]) openItem(items[selected]);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  let body: ReactNode = null;
  if (query.trim() && items.length > 0) {
    let index = 0;
    body = (
      <>
        {GROUPS.map(({ type, key }) => {
          const group = items.filter((i) => i.type === type);
          if (group.length === 0) return null;
          return (
            <section key={type} className="py-1">
              <h3 className="px-3 py-1 text-[11px] font-semibold uppercase tracking-wide text-gray-500">{t(key)}</h3>
              <div role="listbox" aria-label={t(key)}>
              {group.map((item) => {
                const at = index++;
                return (
                  <button
                    key={`${type}-${item.id}`}
                    type="button"
                    role="option"
                    id={`${idBase}-${at}`}
                    data-search-row={type}
                    aria-selected={at === selected}
                    onClick={() => openItem(item)}
                    className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm ${
                      at === selected ? 'bg-indigo-50 text-indigo-700' : 'text-gray-700'
                    }`}
                  >
                    <ItemBody item={item} />
                  </button>
                );
              })}
              </div>
            </section>
          );
        })}
        <footer className="flex gap-4 border-t border-gray-100 px-3 py-2 text-[11px] text-gray-500">
          <Hint keys="↑↓" text={t('common.keyboardSelect')} />
          <Hint keys="↵" text="open" />
          <Hint keys="esc" text="close" />
        </footer>
      </>
    );
  } else if (query.trim()) {
    body = <p className="py-6 text-center text-sm text-gray-500">{t('common.noResults')}</p>;
  } else if (recent.length > 0) {
    body = (
      <section className="py-1">
        <div className="flex items-center justify-between px-3 py-1">
          <h3 className="text-[11px] font-semibold uppercase tracking-wide text-gray-500">{t('common.recentSearches')}</h3>
          <button
            type="button"
            className="text-xs text-gray-500 hover:text-gray-700"
            onClick={() => {
              clearRecentSearches();
              setRecent([]);
            }}
          >
            {t('common.clearRecent')}
          </button>
        </div>
        {recent.map((text) => (
          <button
            key={text}
            type="button"
            onClick={() => setQuery(text)}
            className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-700 hover:bg-gray-50"
          >
            <Clock size={14} aria-hidden="true" className="text-gray-400" />
            <span className="truncate">{text}</span>
          </button>
        ))}
      </section>
    );
  }

  return (
    <div
      className="fixed inset-0 z-50 flex items-start justify-center bg-gray-900/40 pt-[12vh]"
      data-testid="search-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div ref={box} role="dialog" aria-modal="true" aria-label="Rechercher" className="w-full max-w-[42rem] overflow-hidden rounded-xl bg-white shadow-2xl">
        <div className="flex items-center gap-2 border-b border-gray-100 px-3 py-2">
          <Search size={16} aria-hidden="true" className="text-gray-400" />
          <input
            ref={field}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={onKeyDown}
            placeholder={t('common.searchFullPlaceholder')}
            aria-label={t('common.searchFullPlaceholder')}
            // The arrow keys move a selection in the results while the typing stays here.
            role="combobox"
            aria-controls={`${idBase}-results`}
            aria-autocomplete="list"
            aria-expanded={items.length > 0}
            aria-activedescendant={items.length > 0 && query.trim() ? `${idBase}-${selected}` : undefined}
            className="min-w-0 flex-1 bg-transparent py-1 text-sm outline-none"
          />
          <button type="button" aria-label="Fermer" onClick={onClose} className="rounded p-1 text-gray-400 hover:bg-gray-100">
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div id={`${idBase}-results`} className="max-h-[20rem] overflow-y-auto">
          {body}
        </div>
      </div>
    </div>
  );
}
