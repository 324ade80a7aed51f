// Small records for unit tests.
import type { Channel, Message } from '../../api/types';
import type { DispatchOptions } from '../dispatcher';

export function message(fields: Partial<Message> & { id: string }): Message {
  return {
    channelId: 'c1',
    senderId: 'u2',
    senderName: 'Bob',
    senderType: 'User',
    content: `text of ${fields.id}`,
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: '2026-01-01T10:00:00.000Z',
    reactions: [],
    attachments: [],
    ...fields,
  };
}

export function channel(fields: Partial<Channel> & { id: string }): Channel {
  return {
    name: `channel ${fields.id}`,
    channelType: 'public',
    createdAt: '2026-01-01T00:00:00.000Z',
    membershipsCount: 2,
    isFavorite: false,
    section: null,
    hidden: false,
    ...fields,
  };
}

/** The dispatch options of the open channel c1's stream, for user "me". */
export const STREAM_OPTIONS: DispatchOptions = {
  channelId: 'c1',
  currentUserId: 'me',
  routeThreadReplies: true,
  bumpAttachmentsVersion: true,
  bumpMembersVersion: true,
  applyReactions: true,
};
