import { Check, CircleX, Eye, EyeOff, Plus, Star, Tag, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import type { Channel } from '../../api/types';
import { useT } from '../../i18n';

export const MENU_WIDTH_ALLOWANCE = 240;
export const MENU_HEIGHT_ALLOWANCE = 320;
const SECTION_NAME_MAX = 60;

export interface MenuPlacement {
  left: number;
  top: number;
}

/** Keeps the menu inside the window near the pointer. */
export function placeMenu(x: number, y: number, windowWidth: number, windowHeight: number): MenuPlacement {
  return {
    left: Math.min(x, windowWidth - MENU_WIDTH_ALLOWANCE),
    top: Math.min(y, windowHeight - MENU_HEIGHT_ALLOWANCE),
  };
}

export interface ChannelMenuActions {
  onToggleFavorite: (channel: Channel) => void;
  onSetSection: (channel: Channel, name: string) => void;
  onSetHidden: (channel: Channel, hidden: boolean) => void;
}

export interface ChannelContextMenuProps extends ChannelMenuActions {
  channel: Channel;
  x: number;
  y: number;
  /** Custom section names of the visible channels. */
  sectionNames: string[];
  onClose: () => void;
}

function Entry({ icon: Icon, children, onClick, iconClass = '' }: { icon: LucideIcon; children: ReactNode; onClick: () => void; iconClass?: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onClick}
      className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-gray-700 hover:bg-indigo-50 hover:text-indigo-700"
    >
      <Icon size={15} aria-hidden="true" className={`shrink-0 ${iconClass}`} />
      <span className="min-w-0 flex-1 truncate">{children}</span>
    </button>
  );
}

function NewSectionField({ onSubmit }: { onSubmit: (name: string) => void }) {
  const t = useT();
  const [text, setText] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const name = text.trim();
    if (name) onSubmit(name);
  };
  return (
    <form onSubmit={submit} className="px-2 py-1">
      <input
        autoFocus
        value={text}
        maxLength={SECTION_NAME_MAX}
        placeholder={t('common.sectionName')}
        onChange={(e) => setText(e.target.value)}
        className="w-full rounded-md border border-gray-300 px-2 py-1 text-sm outline-none focus:border-indigo-500 focus:ring-2 focus:ring-indigo-200"
      />
    </form>
  );
}

/**
 * Favourite, personal section and hide entries for one channel. The caller mounts it per
 * opening (keyed by channel), so the new-section field starts empty every time.
 */
export function ChannelContextMenu({
  channel,
  x,
  y,
  sectionNames,
  onClose,
  onToggleFavorite,
  onSetSection,
  onSetHidden,
}: ChannelContextMenuProps) {
  const t = useT();
  const [typingSection, setTypingSection] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, true, { menu: true });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const act = (run: () => void) => () => {
    run();
    onClose();
  };
  const place = placeMenu(x, y, window.innerWidth, window.innerHeight);
  const favourite = channel.isFavorite === true;
  const hidden = channel.hidden === true;
  const ownSection = channel.section || '';

  return (
    <>
      <div
        data-testid="context-menu-layer"
        className="fixed inset-0 z-40"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        ref={box}
        role="menu"
        aria-label={channel.name}
        className="fixed z-50 max-h-[300px] w-56 overflow-y-auto rounded-lg border border-gray-200 bg-white py-1 shadow-xl"
        style={{ left: place.left, top: place.top }}
      >
        <Entry
          icon={Star}
          iconClass={favourite ? 'fill-amber-400 text-amber-400' : 'text-gray-400'}
          onClick={act(() => onToggleFavorite(channel))}
        >
          <span className="flex items-center justify-between gap-2">
            {favourite ? t('common.removeFromFavorites') : t('common.addToFavorites')}
            {favourite && <Check size={14} aria-label="✓" className="text-indigo-600" />}
          </span>
        </Entry>
        <div className="my-1 border-t border-gray-100" />
        <div className="px-3 pb-1 pt-0.5 text-[11px] font-semibold uppercase tracking-wider text-gray-500">
          {t('common.moveToSection')}
        </div>
        {ownSection && (
          <Entry icon={CircleX} iconClass="text-gray-400" onClick={act(() => onSetSection(channel, ''))}>
            {t('common.removeFromSection', { name: ownSection })}
          </Entry>
        )}
        {sectionNames
          .filter((name) => name !== ownSection)
          .map((name) => (
            <Entry key={name} icon={Tag} iconClass="text-gray-400" onClick={act(() => onSetSection(channel, name))}>
              {name}
            </Entry>
          ))}
        {typingSection ? (
          <NewSectionField
            onSubmit={(name) => {
              onSetSection(channel, name);
              onClose();
            }}
          />
        ) : (
          <Entry icon={Plus} iconClass="text-gray-400" onClick={() => setTypingSection(true)}>
            {t('common.newSection')}
          </Entry>
        )}
        <div className="my-1 border-t border-gray-100" />
        <Entry
          icon={hidden ? Eye : EyeOff}
          iconClass="text-gray-400"
          onClick={act(() => onSetHidden(channel, !hidden))}
        >
          {hidden ? t('common.unhideChannel') : t('common.hideChannel')}
        </Entry>
      </div>
    </>
  );
}
