export type BadgeStatus = 'online' | 'away' | 'offline' | 'agent';

const COLORS: Record<BadgeStatus, string> = {
  online: 'bg-green-500',
  away: 'bg-yellow-400',
  offline: 'bg-gray-400',
  agent: 'bg-blue-500',
};

const SIZES = { sm: 10, md: 12 } as const;

/** The status as a screen reader says it: the interface speaks French. */
export const PRESENCE_LABELS: Record<BadgeStatus, string> = {
  online: 'en ligne',
  away: 'absent',
  offline: 'hors ligne',
  agent: 'agent',
};

export interface PresenceDotProps {
  /** Badge status; when absent, `online` decides between "online" and "offline". */
  status?: BadgeStatus;
  online?: boolean;
  size?: keyof typeof SIZES;
  className?: string;
}

export function presenceStatus(status: BadgeStatus | undefined, online: boolean | undefined): BadgeStatus {
  return status ?? (online ? 'online' : 'offline');
}

export function PresenceDot({ status, online, size = 'sm', className = '' }: PresenceDotProps) {
  const shown = presenceStatus(status, online);
  const side = SIZES[size];
  return (
    <span
      role="img"
      aria-label={PRESENCE_LABELS[shown]}
      className={`inline-block shrink-0 rounded-full ring-2 ring-white ${COLORS[shown]} ${className}`}
      style={{ width: side, height: side }}
    />
  );
}
