// Fetches a channel the list does not hold yet, once at a time per channel.
import type { Channel, ChannelSnapshot, Id } from '../api/types';
import type { AppStoreApi } from '../state/appStore';
import type { PresenceState } from './presenceStore';

export interface FetchOnceDeps {
  show: (channelId: Id) => Promise<ChannelSnapshot>;
  app: Pick<AppStoreApi, 'getState'>;
  presence: { getState: () => PresenceState };
}

export function createFetchOnce({ show, app, presence }: FetchOnceDeps): (channelId: Id) => void {
  const inFlight = new Set<Id>();
  return (channelId) => {
    if (inFlight.has(channelId)) return;
    inFlight.add(channelId);
    show(channelId)
      .then((snapshot) => {
        const channel: Channel | null | undefined = snapshot?.channel;
        if (!channel || typeof channel.id !== 'string') return;
        if (app.getState().channels.some((c) => c.id === channel.id)) return;
        app.getState().addChannel(channel);
        presence.getState().registerAgentsFromChannels([channel]);
      })
      .catch(() => {
        // The next full load or counter event brings the channel.
      })
      .finally(() => inFlight.delete(channelId));
  };
}
