// Gets the transport a new access token when the server refuses the one it holds (an
// expired token is refused at the next connection). Without this, live updates would stay
// down until some REST request happened to be answered 401.
import { reconnectDelay, type RealtimeTransport } from './transport';

export interface TokenRecoveryParams {
  transport: RealtimeTransport;
  /**
   * Renews the tokens through the request layer's shared refresh slot: true when a new
   * token is in place (the shell then hands it to the transport), false when the session
   * was rejected and ended; fails when the session could not be checked (offline).
   */
  renewSession: () => Promise<boolean>;
  random?: () => number;
}

export interface TokenRecovery {
  /** Retries a renewal that waits for its next attempt at once (network back, window in front). */
  nudge: () => void;
  stop: () => void;
}

export function startTokenRecovery({ transport, renewSession, random }: TokenRecoveryParams): TokenRecovery {
  let stopped = false;
  let running = false;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  // Refusals since the last working connection: a server that keeps refusing fresh tokens
  // must not be answered by a refresh loop.
  let refusals = 0;
  let failures = 0;

  const cancelRetry = () => {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  };

  const retryLater = (attempts: number) => {
    cancelRetry();
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void renew();
    }, reconnectDelay(attempts, random));
  };

  async function renew(): Promise<void> {
    if (stopped || running || !transport.waitsForToken()) return;
    cancelRetry();
    running = true;
    try {
      // A rejected session has been ended by the request layer: nothing left to renew.
      if (!(await renewSession())) return;
      failures = 0;
    } catch (error) {
      failures += 1;
      console.warn('[VELNIX-RT] token renewal failed, retrying:', error instanceof Error ? error.message : error);
    } finally {
      running = false;
    }
    // Still waiting (offline, or a renewal that brought no new token): try again later.
    if (!stopped && transport.waitsForToken()) retryLater(Math.max(0, refusals + failures - 2));
  }

  const removeRefused = transport.onRefused(() => {
    refusals += 1;
    if (refusals === 1) void renew();
    else retryLater(refusals - 2);
  });
  const removeState = transport.onStateChange((state) => {
    if (state === 'connected') refusals = 0;
  });

  return {
    nudge: () => {
      if (retryTimer !== null) void renew();
    },
    stop: () => {
      stopped = true;
      cancelRetry();
      removeRefused();
      removeState();
    },
  };
}
