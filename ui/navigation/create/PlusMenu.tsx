// The rail's "+" menu: each entry closes the menu, then opens its creation dialog.
import { FolderKanban, Hash, MessageCircle, type LucideIcon } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import { useT } from '../../i18n';

export interface PlusMenuProps {
  /** Also called for a mouse press anywhere outside the menu. */
  onClose: () => void;
  onNewChannel: () => void;
  onNewProject: () => void;
  onNewDirect: () => void;
}

function Entry({ icon: Icon, iconClass, label, onPick }: { icon: LucideIcon; iconClass: string; label: string; onPick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onPick}
      className="flex w-full items-center gap-2.5 px-3 py-2 text-left text-sm text-gray-200 hover:bg-white/10"
    >
      <Icon size={16} aria-hidden="true" className={iconClass} />
      {label}
    </button>
  );
}

export function PlusMenu({ onClose, onNewChannel, onNewProject, onNewDirect }: PlusMenuProps) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  // Arrow keys move between the entries; Escape closes, as for the other menus.
  useFocusScope(box, true, { menu: true, onEscape: onClose });

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [onClose]);

  const pick = (open: () => void) => () => {
    onClose();
    open();
  };

  return (
    <div
      ref={box}
      role="menu"
      data-testid="plus-menu"
      className="fixed bottom-24 left-16 z-40 w-[13rem] overflow-hidden rounded-lg border border-white/10 bg-gray-900 py-1 shadow-xl"
    >
      <Entry icon={Hash} iconClass="text-gray-400" label={t('channels.createChannel', 'Créer un canal')} onPick={pick(onNewChannel)} />
      <Entry icon={FolderKanban} iconClass="text-amber-400" label={t('common.createProject')} onPick={pick(onNewProject)} />
      <Entry icon={MessageCircle} iconClass="text-gray-400" label={t('directs.newMessage', 'Nouveau message')} onPick={pick(onNewDirect)} />
    </div>
  );
}
