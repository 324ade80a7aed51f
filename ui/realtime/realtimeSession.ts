// Connects the shell's transport once its endpoint is known, then hands it every new
// access token.
import type { AuthState } from '../api/authStore';
import { resolveCableEndpoint } from './endpoint';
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
}

export interface RealtimeSession {
  /** Stops the endpoint wait and the token watch; no connection is made afterwards. */
  stop: () => void;
  /** Disconnects the transport (after everything using it has stopped). */
  finalize: () => void;
}

export function startRealtimeSession({
  transport,
  baseUrl,
  authStore,
  resolveEndpoint = resolveCableEndpoint,
}: RealtimeSessionParams): RealtimeSession {
  let stopped = false;
  let unwatch: (() => void) | null = null;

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
  };
  return {
    stop,
    finalize: () => {
      stop();
      transport.disconnect();
    },
  };
}
