import type { Translate } from '../../i18n';

export interface TypingEntry {
  userId: string;
  userName: string;
  status?: string;
  label?: string;
}

/** The typing line's text, or null when nobody else is typing. */
export function typingText(entries: readonly TypingEntry[], currentUserId: string | null | undefined, t: Translate): string | null {
  const others = entries.filter((e) => e.userId !== currentUserId);
  if (others.length === 0) return null;
  const typing = t('common.typing');
  if (others.length === 1) {
    const [entry] = others;
    if (entry.label) return `${entry.userName} ${entry.label}`;
    if (entry.status) return `${entry.userName} ${t(`common.agentStatus.${entry.status}`, typing)}`;
    return `${entry.userName} ${typing}`;
  }
  const multiple = t('common.typingMultiple');
  if (others.length === 2) return `${others[0].userName} & ${others[1].userName} ${multiple}`;
  return `${others.length} ${multiple}`;
}
