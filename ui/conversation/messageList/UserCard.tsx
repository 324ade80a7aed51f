import { useEffect, useRef } from 'react';
import { useFocusScope } from '../shared/useFocusScope';
import { createPortal } from 'react-dom';
import { usePresenceStore } from '../../realtime/presenceStore';
import { Avatar, PresenceDot } from '../shared';

export interface UserCardPerson {
  id: string;
  name: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  isAgent: boolean;
}

interface UserCardProps {
  person: UserCardPerson;
  /** The avatar the card was opened from. */
  anchor: HTMLElement;
  onClose: () => void;
}

const STATUS_LINE = { online: 'Disponible', away: 'Absent', offline: 'Hors ligne' } as const;

export function UserCard({ person, anchor, onClose }: UserCardProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  useFocusScope(cardRef, true);
  const presence = usePresenceStore((s) => s.getPresenceStatus(person.id));
  const custom = usePresenceStore((s) => s.customStatuses[person.id]);
  const rect = anchor.getBoundingClientRect();
  const top = Math.max(8, rect.top - 40);
  const left = rect.right + 12;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const onPress = (e: MouseEvent) => {
      if (cardRef.current && !cardRef.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener('keydown', onKey);
    // Watch outside presses only once the click that opened the card is over.
    const timer = window.setTimeout(() => document.addEventListener('mousedown', onPress), 0);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [onClose]);

  return createPortal(
    <div
      ref={cardRef}
      role="dialog"
      aria-label={person.name}
      className="fixed z-[1000] w-64 rounded-xl border border-gray-200 bg-white p-4 shadow-xl"
      style={{ top, left }}
    >
      <Avatar
        name={person.name}
        actorId={person.id}
        avatarUrl={person.avatarUrl}
        actorType={person.actorType}
        avatarColor={person.avatarColor}
        isAgent={person.isAgent}
        size={64}
      />
      <div className="mt-2 flex items-center gap-1.5">
        <span className="font-semibold text-gray-900">{person.name}</span>
        <PresenceDot status={presence} size="sm" />
      </div>
      {custom && (custom.emoji || custom.text) && (
        <p className="mt-1 text-sm text-gray-700">
          {custom.emoji} {custom.text}
        </p>
      )}
      <p className="mt-1 text-xs text-gray-500">{person.isAgent ? 'Agent IA' : STATUS_LINE[presence]}</p>
    </div>,
    document.body,
  );
}
