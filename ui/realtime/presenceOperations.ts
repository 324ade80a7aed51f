// The application frame's own handle on the presence channel: it applies the presence
// events itself and offers the status menu's four operations.
import { useEffect, useMemo, useRef } from 'react';
import { applyPresenceSnapshot, applyPresenceUpdate, applyStatusUpdate } from './dispatcher';
import { isRecord } from './events';
import { usePresenceStore, type PresenceState } from './presenceStore';
import { PRESENCE_CHANNEL, useRealtime } from './RealtimeProvider';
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

/** The frame's handle for the life of the view; the status menu calls the returned operations. */
export function usePresenceOperations(): Omit<PresenceOperations, 'stop'> {
  const { transport } = useRealtime();
  const operations = useRef<PresenceOperations | null>(null);
  useEffect(() => {
    const created = createPresenceOperations(transport, usePresenceStore);
    operations.current = created;
    return () => {
      created.stop();
      if (operations.current === created) operations.current = null;
    };
  }, [transport]);
  return useMemo(
    () => ({
      setAway: () => operations.current?.setAway(),
      setAvailable: () => operations.current?.setAvailable(),
      updateCustomStatus: (emoji: string | null, text: string | null) => operations.current?.updateCustomStatus(emoji, text),
      clearCustomStatus: () => operations.current?.clearCustomStatus(),
    }),
    [],
  );
}
