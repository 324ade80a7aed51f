import { Bell, BellOff, Coffee, LogOut, Smile, Sun } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { PresenceDot } from '../../conversation/shared';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import type { PresenceOperations } from '../../realtime/presenceOperations';
import { usePresenceStore } from '../../realtime/presenceStore';
import type { CurrentUser } from '../../session/currentUser';
import { CustomStatusEditor } from './CustomStatusEditor';
import { useDoNotDisturb } from './useDoNotDisturb';

export interface UserMenuProps {
  currentUser: CurrentUser;
  presence: Omit<PresenceOperations, 'stop'> | null;
  onSignOut: () => void;
  onClose: () => void;
  version: string;
}

function MenuButton({
  icon,
  onClick,
  disabled,
  danger,
  children,
}: {
  icon: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  danger?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      disabled={disabled}
      onClick={onClick}
      className={`flex w-full items-center gap-2.5 px-3 py-2 text-left text-sm transition disabled:cursor-not-allowed disabled:opacity-50 ${
        danger ? 'text-red-400 hover:bg-red-500/10' : 'text-gray-200 hover:bg-white/10'
      }`}
    >
      <span className={danger ? 'text-red-400' : 'text-gray-400'} aria-hidden="true">
        {icon}
      </span>
      {children}
    </button>
  );
}

/** The user's availability, custom status, notification pause and sign-out. */
export function StatusMenu({ currentUser, presence, onSignOut, onClose, version }: UserMenuProps) {
  const myStatus = usePresenceStore((s) => s.myStatus);
  const myCustomStatus = usePresenceStore((s) => s.myCustomStatus);
  const dnd = useDoNotDisturb();
  const [editing, setEditing] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // Escape leaves the status editor first (it handles its own), then the menu.
  useFocusScope(box, true, { menu: true, onEscape: editing ? undefined : onClose });
  const away = myStatus === 'away';
  const hasCustomStatus = Boolean(myCustomStatus && (myCustomStatus.emoji || myCustomStatus.text));

  const saveStatus = (emoji: string | null, text: string | null) => {
    presence?.updateCustomStatus(emoji, text);
    setEditing(false);
    onClose();
  };
  const clearStatus = () => {
    presence?.clearCustomStatus();
    setEditing(false);
    onClose();
  };
  const toggleAvailability = () => {
    if (away) presence?.setAvailable();
    else presence?.setAway();
    onClose();
  };
  const signOut = () => {
    onClose();
    onSignOut();
  };

  return (
    // A dialog holding the header, the editor and the menu of actions: a menu itself may
    // hold nothing but its entries.
    <div
      ref={box}
      role="dialog"
      aria-label="Statut"
      data-testid="status-menu"
      className="w-64 overflow-hidden rounded-xl border border-white/10 bg-gray-900 text-gray-100 shadow-2xl"
    >
      <div className="border-b border-white/10 px-3 py-3">
        <div className="flex items-center gap-2">
          <PresenceDot status={away ? 'away' : 'online'} className="ring-gray-900" />
          <span className="truncate text-sm font-semibold">{currentUser.displayName}</span>
        </div>
        <div className="mt-0.5 pl-[18px] text-xs text-gray-400">{away ? 'Absent' : 'Disponible'}</div>
        {hasCustomStatus && myCustomStatus && (
          <div className="mt-1 flex items-center gap-1.5 pl-[18px] text-xs text-gray-300" data-testid="custom-status">
            {myCustomStatus.emoji && <span>{myCustomStatus.emoji}</span>}
            {myCustomStatus.text && <span className="truncate">{myCustomStatus.text}</span>}
          </div>
        )}
      </div>
      {editing && (
        <div className="pt-1">
          <CustomStatusEditor
            initialEmoji={myCustomStatus?.emoji ?? ''}
            initialText={myCustomStatus?.text ?? ''}
            onSave={saveStatus}
            onClear={clearStatus}
            onCancel={() => setEditing(false)}
          />
        </div>
      )}
      <div role="menu" aria-label="Statut" className="py-1">
        {!editing && (
          <MenuButton icon={<Smile size={16} />} onClick={() => setEditing(true)}>
            Mettre à jour le statut
          </MenuButton>
        )}
        <MenuButton icon={away ? <Sun size={16} /> : <Coffee size={16} />} onClick={toggleAvailability}>
          {away ? 'Se remettre disponible' : 'Se mettre absent'}
        </MenuButton>
        <MenuButton icon={dnd.enabled ? <Bell size={16} /> : <BellOff size={16} />} onClick={dnd.toggle} disabled={dnd.reading}>
          {dnd.enabled ? 'Réactiver les notifications' : 'Suspendre les notifications'}
        </MenuButton>
        <div role="separator" className="my-1 border-t border-white/10" />
        <MenuButton icon={<LogOut size={16} />} onClick={signOut} danger>
          Se déconnecter
        </MenuButton>
      </div>
      {version !== '' && (
        <div className="border-t border-white/10 py-1.5 text-center text-[10px] text-gray-400">velnix v{version}</div>
      )}
    </div>
  );
}
