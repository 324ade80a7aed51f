// The rows of the search dialog: channels found locally, the server's people, messages and
// documents, and the keys that move the selection.
import type { ActorSummary, Channel, ChannelType, DocumentSummary, Id, MessageSearchHit } from '../../api/types';

export type SearchItemType = 'channel' | 'person' | 'message' | 'document';

export interface SearchItem {
  id: Id;
  type: SearchItemType;
  label: string;
  subtitle?: string;
  channelType?: ChannelType | string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  actorClass?: string;
  channelId?: Id;
  documentId?: Id;
}

export const LIMITS = { channel: 8, person: 5, message: 6, document: 5 } as const;
/** Server searches wait for the typing to pause, and need this many characters. */
export const SEARCH_DELAY_MS = 250;
export const MIN_SERVER_QUERY = 2;

/** Channels whose name holds the query (case aside), in store order. */
export function channelItems(channels: readonly Channel[], query: string): SearchItem[] {
  if (!query.trim()) return [];
  const needle = query.toLowerCase();
  return channels
    .filter((c) => c.name.toLowerCase().includes(needle))
    .slice(0, LIMITS.channel)
    .map((c) => ({ id: c.id, type: 'channel', label: c.name, channelType: c.channelType }));
}

export function personItems(actors: readonly ActorSummary[]): SearchItem[] {
  return actors.slice(0, LIMITS.person).map((a) => ({
    id: a.id,
    type: 'person',
    label: a.displayName,
    subtitle: a.type,
    avatarUrl: a.avatarUrl,
    actorType: a.actorType,
    avatarColor: a.avatarColor,
    actorClass: a.type,
  }));
}

export function messageItems(hits: readonly MessageSearchHit[]): SearchItem[] {
  return hits.slice(0, LIMITS.message).map((h) => ({
    id: h.id,
    type: 'message',
    label: h.content,
    subtitle: `${h.senderName} · #${h.channelName}`,
    channelId: h.channelId,
  }));
}

export function documentItems(docs: readonly DocumentSummary[]): SearchItem[] {
  return docs.slice(0, LIMITS.document).map((d) => ({
    id: d.id,
    type: 'document',
    label: d.name,
    ...(d.path ? { subtitle: d.path } : {}),
    documentId: d.id,
  }));
}

/** Where a selection moves for a key, or null when the key is not a selection key. */
export function moveSelection(key: string, selected: number, count: number): number | null {
  if (key === 'ArrowDown') return Math.max(0, Math.min(selected + 1, count - 1));
  if (key === 'ArrowUp') return Math.max(selected - 1, 0);
  return null;
}

/** The instance page of a document: exactly one "/" between the base and "documents". */
export function documentPageUrl(baseUrl: string | null | undefined, documentId: Id): string {
  const path = `/documents/files/${documentId}`;
  return baseUrl ? baseUrl.replace(/\/+$/, '') + path : path;
}
