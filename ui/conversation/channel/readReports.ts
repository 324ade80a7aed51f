// Read reports that reach the server even when the first try fails. The window clears a
// channel's counter as soon as it reports it read; until the report arrives, the server
// keeps counting the channel unread, so a failed report is sent again a few times, also
// after the user has moved to another channel. A newer report for the channel replaces it.
import type { Id } from '../../api/types';

export const MARK_READ_RETRY_DELAYS_MS = [2000, 4000, 8000, 8000, 8000];

type MarkRead = (channelId: Id, messageId: Id) => Promise<unknown>;

const latest = new Map<Id, object>();

export function reportRead(markRead: MarkRead, channelId: Id, messageId: Id): void {
  const report = {};
  latest.set(channelId, report);
  let attempt = 0;
  const send = () => {
    if (latest.get(channelId) !== report) return;
    markRead(channelId, messageId).then(
      () => {
        if (latest.get(channelId) === report) latest.delete(channelId);
      },
      () => {
        if (latest.get(channelId) !== report) return;
        if (attempt >= MARK_READ_RETRY_DELAYS_MS.length) {
          latest.delete(channelId);
          return;
        }
        setTimeout(send, MARK_READ_RETRY_DELAYS_MS[attempt++]);
      },
    );
  };
  send();
}
