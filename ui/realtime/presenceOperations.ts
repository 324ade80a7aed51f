// The application frame's own handle on the presence channel: it applies the presence
// events itself and offers the status menu's four operations.
import { applyPresenceSnapshot, applyPresenceUpdate, applyStatusUpdate } from './dispatcher';
import { isRecord } from './events';
import type { PresenceState } from './presenceStore';
import { PRESENCE_CHANNEL } from './RealtimeProvider';
import type { RealtimeTransport } from './transport';

export interface PresenceOperations {
  setAway: () => void;
  setAvailable: () => void;
  updateCustomStatus: (emoji: string | null, text: string | null) => void;
  clearCustomStatus: () => void;
  stop: () => void;
}

export function createPresenceOperations(
  transport: RealtimeTransport,
  presence: { getState: () => PresenceState },
): PresenceOperations {
  const subscription = transport.subscribe(PRESENCE_CHANNEL);
  subscription.onReceived((event) => {
    if (!isRecord(event)) return;
    const state = presence.getState();
    if (event.type === 'presence_update' && event.userId != null) applyPresenceUpdate(state, event);
    else if (event.type === 'status_update' && event.userId != null) applyStatusUpdate(state, event);
    else if (event.type === 'presence_snapshot' && Array.isArray(event.users)) applyPresenceSnapshot(state, event);
  });
  // The local effect happens whether or not the action could be sent.
  return {
    setAway: () => {
      subscription.perform('set_away');
      presence.getState().setMyStatus('away');
    },
    setAvailable: () => {
      subscription.perform('set_available');
      presence.getState().setMyStatus('online');
    },
    updateCustomStatus: (emoji, text) => {
      subscription.perform('update_custom_status', { emoji, text });
      presence.getState().setMyCustomStatus(emoji, text);
    },
    clearCustomStatus: () => {
      subscription.perform('update_custom_status', { emoji: null, text: null });
      presence.getState().clearMyCustomStatus();
    },
    stop: () => subscription.unsubscribe(),
  };
}
