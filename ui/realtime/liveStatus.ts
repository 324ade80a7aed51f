// Whether live updates have been down for longer than the liveness window, so that the
// frame can say so: staleness is never silent.
import { create } from 'zustand';
import { STALE_AFTER_MS, type RealtimeTransport } from './transport';

export interface LiveStatusState {
  /** Live updates have been down for longer than the liveness window. */
  reconnecting: boolean;
  setReconnecting: (reconnecting: boolean) => void;
}

export const useLiveStatus = create<LiveStatusState>()((set) => ({
  reconnecting: false,
  setReconnecting: (reconnecting) => set((state) => (state.reconnecting === reconnecting ? state : { reconnecting })),
}));

type LiveStatusStore = { getState: () => Pick<LiveStatusState, 'setReconnecting'> };

/**
 * Follows the transport: once it has not been connected for `windowMs` after its last
 * proof of life (or after the watch started), the status says "reconnecting" until the
 * connection is back. A deliberate disconnect clears it.
 */
export function watchLiveStatus(
  transport: RealtimeTransport,
  store: LiveStatusStore = useLiveStatus,
  windowMs: number = STALE_AFTER_MS,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const set = (value: boolean) => store.getState().setReconnecting(value);
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const armFrom = (downSince: number) => {
    if (timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      set(true);
    }, Math.max(0, downSince + windowMs - Date.now()));
  };

  let wasConnected = transport.getState() === 'connected';
  if (!wasConnected) armFrom(Date.now());
  const removeListener = transport.onStateChange((state) => {
    if (state === 'connected') {
      cancel();
      set(false);
    } else if (transport.intentionalClose) {
      cancel();
      set(false);
    } else {
      // Down since the last frame of the connection that was lost.
      armFrom(wasConnected ? transport.lastFrameAt : Date.now());
    }
    wasConnected = state === 'connected';
  });
  return () => {
    removeListener();
    cancel();
    set(false);
  };
}
