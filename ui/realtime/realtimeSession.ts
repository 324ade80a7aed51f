// Connects the shell's transport once its endpoint is known, then hands it every new
// access token, and renews the token when the server refuses it.
import type { AuthState } from '../api/authStore';
import { resolveCableEndpoint } from './endpoint';
import { startTokenRecovery } from './tokenRecovery';
import { redactToken, type RealtimeTransport } from './transport';

/** The shell waits this long before asking for the endpoint. */
export const CONNECT_DELAY_MS = 100;

export interface RealtimeSessionParams {
  transport: RealtimeTransport;
  baseUrl: string;
  authStore: {
    getState: () => Pick<AuthState, 'accessToken'>;
    subscribe: (listener: (state: Pick<AuthState, 'accessToken'>) => void) => () => void;
  };
  resolveEndpoint?: (baseUrl: string) => Promise<string>;
  /**
   * Renews the tokens after the server refused the access token (the request layer's
   * shared refresh); without it a refused transport waits for a token some request brings.
   */
  renewSession?: () => Promise<boolean>;
  random?: () => number;
}

export interface RealtimeSession {
  /** Stops the endpoint wait, the token watch and the renewal; no connection is made afterwards. */
  stop: () => void;
  /** Retries at once a token renewal that waits for its next attempt. */
  nudgeRenewal: () => void;
  /** Disconnects the transport (after everything using it has stopped). */
  finalize: () => void;
}

export function startRealtimeSession({
  transport,
  baseUrl,
  authStore,
  resolveEndpoint = resolveCableEndpoint,
  renewSession,
  random,
}: RealtimeSessionParams): RealtimeSession {
  let stopped = false;
  let unwatch: (() => void) | null = null;
  const recovery = renewSession ? startTokenRecovery({ transport, renewSession, random }) : null;

  const timer = setTimeout(() => {
    void resolveEndpoint(baseUrl).then((endpoint) => {
      if (stopped) return;
      // The endpoint carries no token (it is added to the socket URL only); redacted anyway.
      console.info('[VELNIX-RT] cable connect ->', redactToken(endpoint));
      transport.connect(endpoint, authStore.getState().accessToken ?? '');
      unwatch = authStore.subscribe((state) => {
        if (state.accessToken) transport.updateToken(state.accessToken);
      });
    });
  }, CONNECT_DELAY_MS);

  const stop = () => {
    stopped = true;
    clearTimeout(timer);
    unwatch?.();
    unwatch = null;
    recovery?.stop();
  };
  return {
    stop,
    nudgeRenewal: () => recovery?.nudge(),
    finalize: () => {
      stop();
      transport.disconnect();
    },
  };
}
