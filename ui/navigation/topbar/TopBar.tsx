// The bar above the content: history buttons, recent places, the search entry, agents.
import { ArrowLeft, ArrowRight, Bot, Clock, FolderKanban, Hash, Lock, MessageSquare, Search, StickyNote, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import { useT } from '../../i18n';
import type { HistoryEntry } from '../../state/navigationHistory';

export interface TopBarProps {
  onOpenSearch: () => void;
  /** Absent while there is no agents dialog to open: the button is then not drawn. */
  onOpenAgents?: () => void;
  history: HistoryEntry[];
}

const ENTRY_ICONS: Record<string, LucideIcon> = {
  public: Hash,
  private: Lock,
  direct: MessageSquare,
  project: FolderKanban,
  mission: Bot,
  page: StickyNote,
};

function IconButton({ icon: Icon, label, onClick, active = false }: { icon: LucideIcon; label: string; onClick: () => void; active?: boolean }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={`rounded-md p-1.5 text-gray-500 hover:bg-gray-100 hover:text-gray-700 ${active ? 'bg-gray-100 text-gray-800' : ''}`}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}

function HistoryMenu({ history, onPick, onClose }: { history: HistoryEntry[]; onPick: (url: string) => void; onClose: () => void }) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, true, { menu: true, onEscape: onClose });
  const heading = t('common.recentPages');
  // The heading and the empty notice stand beside the menu: a menu holds only its entries.
  return (
    <div ref={box} className="absolute left-0 top-full z-40 mt-1 w-64 rounded-lg border border-gray-200 bg-white py-1 shadow-lg">
      <h3 className="px-3 py-1 text-[11px] font-semibold uppercase tracking-wide text-gray-500">{heading}</h3>
      {history.length === 0 ? (
        <p className="px-3 py-2 text-sm text-gray-500">{t('common.noRecentPages')}</p>
      ) : (
        <div role="menu" aria-label={heading}>
        {history.map((entry) => {
          const Icon = ENTRY_ICONS[entry.type] ?? Hash;
          return (
            <button
              key={entry.url}
              type="button"
              role="menuitem"
              onClick={() => onPick(entry.url)}
              className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-700 hover:bg-gray-50"
            >
              <Icon size={14} aria-hidden="true" className="shrink-0 text-gray-400" />
              <span className="truncate">{entry.type === 'page' ? t(`common.${entry.label}`) : entry.label}</span>
            </button>
          );
        })}
        </div>
      )}
    </div>
  );
}

export function TopBar({ onOpenSearch, onOpenAgents, history }: TopBarProps) {
  const t = useT();
  const navigate = useNavigate();
  const [menuOpen, setMenuOpen] = useState(false);
  const menuArea = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return undefined;
    // The history button and the menu share one area; a press anywhere else closes it.
    const onPress = (event: MouseEvent) => {
      if (!menuArea.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  return (
    <div
      data-drag-region
      role="navigation"
      aria-label="Historique et recherche"
      className="flex h-12 shrink-0 items-center gap-2 border-b border-gray-200 bg-white px-3"
      data-testid="top-bar"
    >
      <IconButton icon={ArrowLeft} label={t('common.previous')} onClick={() => window.history.back()} />
      <IconButton icon={ArrowRight} label={t('common.next')} onClick={() => window.history.forward()} />
      <div ref={menuArea} className="relative">
        <IconButton icon={Clock} label={t('common.history')} active={menuOpen} onClick={() => setMenuOpen((was) => !was)} />
        {menuOpen && (
          <HistoryMenu
            history={history}
            onPick={(url) => {
              setMenuOpen(false);
              navigate(url);
            }}
            onClose={() => setMenuOpen(false)}
          />
        )}
      </div>
      <button
        type="button"
        onClick={onOpenSearch}
        className="mx-auto flex w-full max-w-[36rem] items-center gap-2 rounded-md bg-gray-100 px-3 py-1.5 text-sm text-gray-600 hover:bg-gray-200"
      >
        <Search size={14} aria-hidden="true" />
        <span className="flex-1 truncate text-left">{t('common.searchPlaceholder')}</span>
        <span className="hidden items-center gap-0.5 text-[11px] text-gray-400 md:flex" aria-hidden="true">
          <kbd className="rounded border border-gray-300 px-1 font-sans">⌘</kbd>
          <kbd className="rounded border border-gray-300 px-1 font-sans">K</kbd>
        </span>
      </button>
      {onOpenAgents && <IconButton icon={Bot} label={t('common.aiAgents')} onClick={onOpenAgents} />}
    </div>
  );
}
