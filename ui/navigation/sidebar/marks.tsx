// Small marks of a row: unread badge, mention pill, mission status dot.
import { countText, isActiveMissionStatus } from './sidebarLists';

/** What a screen reader says for the badge: the exact count, in French. */
export function unreadLabel(count: number): string {
  return count === 1 ? '1 non lu' : `${count} non lus`;
}

export function UnreadBadge({ count }: { count: number }) {
  const text = countText(count);
  if (text === null) return null;
  return (
    <span
      aria-label={unreadLabel(count)}
      className="ml-auto inline-flex h-[18px] min-w-[18px] shrink-0 items-center justify-center rounded-full bg-indigo-500 px-1.5 text-[10px] font-semibold leading-none text-white"
    >
      {text}
    </span>
  );
}

export function MentionPill({ count }: { count: number }) {
  const text = countText(count);
  if (text === null) return null;
  return (
    <span
      aria-label={`${count} mentions`}
      className="inline-flex h-[18px] shrink-0 items-center justify-center rounded-full bg-red-600 px-1.5 text-[10px] font-semibold leading-none text-white"
    >
      @{text}
    </span>
  );
}

export function MissionStatusDot({ status }: { status: string }) {
  if (!status) return null;
  if (!isActiveMissionStatus(status)) {
    return (
      <span
        title={`${status} · hors ligne`}
        role="img"
        aria-label={`${status} · hors ligne`}
        data-testid="mission-dot"
        className="inline-block h-2 w-2 shrink-0 rounded-full border border-gray-400"
      />
    );
  }
  const colour = status === 'needs_input' ? 'bg-amber-400' : 'bg-indigo-400';
  return (
    <span
      title={status}
      role="img"
      aria-label={status}
      data-testid="mission-dot"
      className={`inline-block h-2 w-2 shrink-0 animate-mission-pulse rounded-full ${colour}`}
    />
  );
}
