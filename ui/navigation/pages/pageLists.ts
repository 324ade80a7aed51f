// What the unread and drafts pages list, read from the store.
import type { Channel, Id } from '../../api/types';
import { DRAFT_PREFIX } from '../../session/storageKeys';

/** Channels with unread messages or mentions, latest activity first. */
export function unreadChannels(
  channels: readonly Channel[],
  unreadCounts: Record<Id, number>,
  mentionCounts: Record<Id, number>,
): Channel[] {
  const when = (c: Channel) => c.lastMessageAt || c.createdAt || '';
  return channels
    .filter((c) => (unreadCounts[c.id] ?? 0) > 0 || (mentionCounts[c.id] ?? 0) > 0)
    .sort((a, b) => (when(a) < when(b) ? 1 : when(a) > when(b) ? -1 : 0));
}

export interface DraftEntry {
  key: string;
  channelId: Id;
  text: string;
}

const DRAFT_KEY = /^([0-9a-f-]+)/;

/** The channel a draft key belongs to (a thread draft to its channel), or null. */
export function draftChannelId(key: string): Id | null {
  if (!key.startsWith(DRAFT_PREFIX)) return null;
  return DRAFT_KEY.exec(key.slice(DRAFT_PREFIX.length))?.[1] ?? null;
}

/** Every draft of the store that names a channel, in the store's order. */
export function draftEntries(drafts: Record<string, string>): DraftEntry[] {
  const out: DraftEntry[] = [];
  for (const [key, text] of Object.entries(drafts)) {
    const channelId = draftChannelId(key);
    if (channelId) out.push({ key, channelId, text });
  }
  return out;
}
