// The signed-in shell's subscription to the user-wide presence channel: counters,
// previews, new and removed channels and presence, plus the heartbeat.
import type { Id } from '../api/types';
import type { AppStoreApi } from '../state/appStore';
import { dispatchChannelEvent } from './dispatcher';
import { isRecord } from './events';
import type { PresenceState } from './presenceStore';
import { PRESENCE_CHANNEL } from './RealtimeProvider';
import type { RealtimeTransport } from './transport';

export const HEARTBEAT_INTERVAL_MS = 120000;

export interface PresenceSubscriptionDeps {
  transport: RealtimeTransport;
  app: Pick<AppStoreApi, 'getState'>;
  presence: { getState: () => PresenceState };
  onMissingChannel: (channelId: Id) => void;
}

/** Subscribes, dispatches every event and beats every 120 s; answers the stop operation. */
export function startPresenceSubscription({ transport, app, presence, onMissingChannel }: PresenceSubscriptionDeps): () => void {
  const subscription = transport.subscribe(PRESENCE_CHANNEL);
  subscription.onReceived((event) => {
    console.debug('[VELNIX-RT] presence event:', isRecord(event) ? event.type : undefined, event);
    try {
      dispatchChannelEvent(app.getState(), presence.getState(), event, null, { onMissingChannel });
    } catch (error) {
      console.error('[VELNIX-RT] presence event failed', error);
    }
  });
  const heartbeat = setInterval(() => subscription.perform('heartbeat'), HEARTBEAT_INTERVAL_MS);
  return () => {
    clearInterval(heartbeat);
    subscription.unsubscribe();
  };
}
