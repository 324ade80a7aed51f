// The send operation of a message written in a mission channel, handed to the run tracker.
import type { ChannelsApi } from '../api/catalog';
import type { Message } from '../api/types';

/**
 * Posts `content` to the mission channel. The client id is chosen once, when the operation is
 * made, so the server can recognise the same message if the operation runs again.
 */
export function missionMessageSend(
  channels: Pick<ChannelsApi, 'sendMessage'>,
  channelId: string,
  content: string,
  attachmentIds: readonly string[] = [],
  newId: () => string = () => crypto.randomUUID(),
): () => Promise<Message> {
  const clientId = newId();
  return () =>
    channels.sendMessage(channelId, {
      content,
      ...(attachmentIds.length > 0 ? { attachmentIds: [...attachmentIds] } : {}),
      clientId,
    });
}
