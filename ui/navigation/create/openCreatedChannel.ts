import type { Channel } from '../../api/types';
import { useAppStore } from '../../state/appStore';

/**
 * Puts a channel the user just created or opened at the front of the list. The server's
 * live "channel_added" can arrive before the answer, and a direct conversation that
 * already existed comes back as the same channel: either way it is listed once.
 */
export function listCreatedChannel(channel: Channel): void {
  const store = useAppStore.getState();
  if (!store.channels.some((c) => c.id === channel.id)) store.addChannel(channel);
}

export function channelRoute(channel: Channel): string {
  return `/channels/${channel.id}`;
}
