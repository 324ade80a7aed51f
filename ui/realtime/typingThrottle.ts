// Typing notices: at most one per 3000 ms, however often the composer changes.
import { useMemo } from 'react';

export const TYPING_THROTTLE_MS = 3000;

/** A handler that calls `send` when more than 3000 ms passed since its last send. */
export function createTypingThrottle(send: () => void, now: () => number = Date.now): () => void {
  let lastSentAt: number | null = null;
  return () => {
    const at = now();
    if (lastSentAt !== null && at - lastSentAt <= TYPING_THROTTLE_MS) return;
    lastSentAt = at;
    send();
  };
}

/** The composer's typing handler over the channel subscription's send-typing operation. */
export function useTypingNotifier(sendTyping: () => void): () => void {
  return useMemo(() => createTypingThrottle(sendTyping), [sendTyping]);
}
