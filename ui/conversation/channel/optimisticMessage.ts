import type { Message } from '../../api/types';

export interface Sender {
  id: string;
  displayName: string;
}

/** A version-4 UUID; falls back to random bytes where randomUUID is not offered. */
export function uuidV4(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

let lastTempTime = 0;

/**
 * "temp-" and the time in milliseconds; two sends within one millisecond get distinct
 * identifiers, since the store ignores a message whose identifier it already holds.
 */
export function temporaryId(now: number): string {
  lastTempTime = Math.max(now, lastTempTime + 1);
  return `temp-${lastTempTime}`;
}

/** The copy shown the moment the user sends, until the server's message replaces it. */
export function optimisticMessage(
  channelId: string,
  sender: Sender,
  content: string,
  attachmentIds: string[] | null | undefined,
  now: Date = new Date(),
  clientId: string = uuidV4(),
): Message {
  return {
    id: temporaryId(now.getTime()),
    channelId,
    senderId: sender.id,
    senderName: sender.displayName,
    senderType: 'User',
    content,
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    reactions: [],
    attachments: [],
    createdAt: now.toISOString(),
    sendStatus: 'pending',
    clientId,
    metadata: attachmentIds && attachmentIds.length > 0 ? { pendingAttachmentIds: attachmentIds } : undefined,
  };
}
