// Moments when the live connection is likely dead although no timer has noticed yet: the
// system woke from sleep, the network came back or changed, the window came back in front.
// Each one nudges the transport, which reconnects at once when its connection has not
// proven itself, instead of waiting for the liveness monitor and the backoff.
import { onHostEvent } from '../bridge';
import { RECENT_FRAME_MS, STALE_AFTER_MS } from './transport';

/** Host events (see the host's system event relay). */
export const HOST_RESUMED_EVENT = 'system://resumed';
export const HOST_NETWORK_EVENT = 'system://network-changed';

export interface WakeSignalParams {
  /** Checks the connection: replaced when it showed no frame within `provenWithinMs`. */
  nudge: (provenWithinMs: number) => void;
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  doc?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  listenHost?: (name: string, listener: (payload: unknown) => void) => () => void;
}

/** Follows the wake signals; answers the operation that stops following them. */
export function watchWakeSignals({
  nudge,
  target = window,
  doc = document,
  listenHost = onHostEvent,
}: WakeSignalParams): () => void {
  // After sleep or a network change an old connection is suspect even when it looks
  // recent; the window coming back in front is only a cheap check.
  const suspect = () => nudge(RECENT_FRAME_MS);
  const cheap = () => nudge(STALE_AFTER_MS);
  const onVisibility = () => {
    if (doc.visibilityState === 'visible') cheap();
  };
  target.addEventListener('online', suspect);
  target.addEventListener('focus', cheap);
  doc.addEventListener('visibilitychange', onVisibility);
  const removals = [
    listenHost(HOST_RESUMED_EVENT, suspect),
    listenHost(HOST_NETWORK_EVENT, (payload) => {
      // Losing the network needs nothing: the socket's close or the monitor tells.
      if ((payload as { available?: unknown } | null)?.available !== false) suspect();
    }),
  ];
  return () => {
    target.removeEventListener('online', suspect);
    target.removeEventListener('focus', cheap);
    doc.removeEventListener('visibilitychange', onVisibility);
    for (const remove of removals) remove();
  };
}
