import type { Message } from '../../api/types';
import { isSystemMessage, timeOf } from './messageKinds';

export const GROUPING_WINDOW_MS = 300_000;

export type ListMessage = Pick<Message, 'id' | 'senderId' | 'messageType' | 'content' | 'createdAt'>;

export type ListRow<M extends ListMessage> =
  | { type: 'day'; key: string; day: Date }
  | { type: 'divider'; key: 'new-messages' }
  | { type: 'message'; key: string; message: M; grouped: boolean };

export type DividerPlacement = { at: 'none' } | { at: 'top' } | { at: 'after'; messageId: string };

/** A run of identical system notices from one sender shows once. */
export function isRepeatedNotice(previous: ListMessage | undefined, message: ListMessage): boolean {
  return (
    previous !== undefined &&
    isSystemMessage(message) &&
    isSystemMessage(previous) &&
    previous.content === message.content &&
    previous.senderId === message.senderId
  );
}

/** A continuation of the previous drawn message: same sender, neither a system notice, within the window. */
export function isGrouped(previous: ListMessage | undefined, message: ListMessage): boolean {
  if (!previous) return false;
  if (previous.senderId !== message.senderId) return false;
  if (isSystemMessage(previous) || isSystemMessage(message)) return false;
  const before = timeOf(previous.createdAt);
  const at = timeOf(message.createdAt);
  if (before === null || at === null) return false;
  // A negative difference (clock skew between senders) counts as within the window.
  return at - before < GROUPING_WINDOW_MS;
}

export function localDayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

export function dividerPlacement(messages: readonly ListMessage[], lastReadId: string | null | undefined): DividerPlacement {
  if (!lastReadId || messages.length === 0) return { at: 'none' };
  const shown = messages.some((m) => m.id === lastReadId);
  if (!shown) return { at: 'top' };
  if (messages[messages.length - 1].id === lastReadId) return { at: 'none' };
  return { at: 'after', messageId: lastReadId };
}

/**
 * The rows the list draws: messages with their grouping flag, a day separator
 * before the first message of each local calendar day, and the new-messages
 * divider, which always precedes the day separator of the message it announces.
 */
export function buildListRows<M extends ListMessage>(
  messages: readonly M[],
  lastReadId: string | null | undefined,
): ListRow<M>[] {
  const rows: ListRow<M>[] = [];
  const divider = dividerPlacement(messages, lastReadId);
  let dividerPending = divider.at === 'top';
  let previousDrawn: M | undefined;
  let previousDayKey: string | null = null;

  messages.forEach((message, index) => {
    const hidden = isRepeatedNotice(messages[index - 1], message);
    if (!hidden) {
      if (dividerPending) {
        rows.push({ type: 'divider', key: 'new-messages' });
        dividerPending = false;
      }
      const at = timeOf(message.createdAt);
      if (at !== null) {
        const day = new Date(at);
        const dayKey = localDayKey(day);
        if (dayKey !== previousDayKey) rows.push({ type: 'day', key: `day-${message.id}`, day });
        previousDayKey = dayKey;
      }
      rows.push({ type: 'message', key: message.id, message, grouped: isGrouped(previousDrawn, message) });
      previousDrawn = message;
    }
    if (divider.at === 'after' && message.id === divider.messageId) dividerPending = true;
  });
  return rows;
}
