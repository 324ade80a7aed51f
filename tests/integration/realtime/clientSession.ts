// The client side of a signed-in session with one open channel, wired as the shell and the
// channel page wire it, running in node over a real WebSocket.
import WebSocket from 'ws';
import { useAuthStore } from '../../../ui/api/authStore';
import { createApi } from '../../../ui/api/catalog';
import { createApiClient } from '../../../ui/api/client';
import type { Id } from '../../../ui/api/types';
import {
  batchStreamStores,
  startChannelSubscription,
  type ChannelSubscriptionHandle,
} from '../../../ui/realtime/channelSubscription';
import { createFetchOnce } from '../../../ui/realtime/fetchOnce';
import { createPresenceStore } from '../../../ui/realtime/presenceStore';
import { startPresenceSubscription } from '../../../ui/realtime/presenceSubscription';
import { startRealtimeSession } from '../../../ui/realtime/realtimeSession';
import { CHANNEL_STREAM, createRealtimeContextValue, PRESENCE_CHANNEL } from '../../../ui/realtime/RealtimeProvider';
import { RealtimeTransport, subscriptionIdentifier, type TransportState } from '../../../ui/realtime/transport';
import { createAppStore } from '../../../ui/state/appStore';
import { createChannelLoader, runChannelLoader } from '../../../ui/state/channelLoader';
import { createProjectActivityStore } from '../../../ui/state/projectActivityStore';
import { tokenRequest, type Tokens } from './devInstance';

// Subscriptions the server confirmed on the current socket, so a test can wait until an
// event published now is certain to be delivered live.
const confirmed = new Set<string>();

// The platform WebSocket of the webview, in node, tapped for confirmations.
class TappedWebSocket extends WebSocket {
  constructor(url: string) {
    super(url);
    confirmed.clear();
    this.addEventListener('message', (event: { data: unknown }) => {
      try {
        const frame = JSON.parse(String(event.data)) as { type?: string; identifier?: string };
        if (frame.type === 'confirm_subscription' && frame.identifier) confirmed.add(frame.identifier);
      } catch {
        // Not JSON: nothing to record.
      }
    });
  }
}
(globalThis as { WebSocket?: unknown }).WebSocket = TappedWebSocket;

export interface ClientSession {
  transport: RealtimeTransport;
  stores: {
    app: ReturnType<typeof createAppStore>;
    presence: ReturnType<typeof createPresenceStore>;
    projects: ReturnType<typeof createProjectActivityStore>;
  };
  api: ReturnType<typeof createApi>;
  channel: ChannelSubscriptionHandle;
  stats: {
    states: Record<TransportState, number>;
    reestablished: number;
    refreshes: number;
    reloads: number;
    resets: number;
    replayFetches: number;
  };
  waitForState: (state: TransportState, timeoutMs?: number) => Promise<void>;
  /** Resolves once the server confirmed the open channel's stream and the presence channel. */
  waitForSubscriptions: (timeoutMs?: number) => Promise<void>;
  stop: () => void;
}

export async function startClientSession(opts: {
  baseUrl: string;
  clientId: string;
  tokens: Tokens;
  channelId: Id;
}): Promise<ClientSession> {
  const { baseUrl, clientId, channelId } = opts;
  useAuthStore.getState().setTokens(opts.tokens.accessToken, opts.tokens.refreshToken);
  const stats = {
    states: { idle: 0, connecting: 0, connected: 0, reconnecting: 0, disconnected: 0 } as Record<TransportState, number>,
    reestablished: 0,
    refreshes: 0,
    reloads: 0,
    resets: 0,
    replayFetches: 0,
  };

  const refresh = async () => {
    const refreshToken = useAuthStore.getState().refreshToken;
    if (!refreshToken) return false;
    const tokens = await tokenRequest(baseUrl, { grant_type: 'refresh_token', refresh_token: refreshToken, client_id: clientId });
    stats.refreshes += 1;
    useAuthStore.getState().setTokens(tokens.accessToken, tokens.refreshToken);
    return true;
  };
  const client = createApiClient({
    baseUrl,
    getToken: () => useAuthStore.getState().accessToken,
    refresh,
    onUnauthorized: () => useAuthStore.getState().logout(),
  });
  const api = createApi(client, baseUrl);
  const stores = { app: createAppStore(), presence: createPresenceStore(), projects: createProjectActivityStore() };

  // Shell: transport, presence subscription with heartbeat, channel loader.
  // Bursts of frames are applied as one store batch, as in the shell.
  const transport = new RealtimeTransport({ batch: (deliver) => batchStreamStores(stores, deliver) });
  transport.onStateChange((state) => {
    stats.states[state] += 1;
    // A final refusal (expired token) is cured by the next request's refresh in the app;
    // here nothing else requests, so ask for the refresh directly.
    if (state === 'disconnected') void client.refreshTokens().catch(() => {});
  });
  const realtime = startRealtimeSession({ transport, baseUrl, authStore: useAuthStore });
  const stopPresence = startPresenceSubscription({
    transport,
    app: stores.app,
    presence: stores.presence,
    onMissingChannel: createFetchOnce({ show: api.channels.show, app: stores.app, presence: stores.presence }),
  });
  const loader = createChannelLoader({
    listChannels: api.channels.list,
    listDirects: api.directs.list,
    unreadCounts: api.channels.unreadCounts,
    proactiveRefresh: () => Promise.resolve(false),
    app: stores.app,
    presence: stores.presence,
  });
  const target = new EventTarget();
  const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' as const });
  const stopLoader = runChannelLoader(loader, {
    onReestablished: (cb) => transport.onReestablished(cb),
    target: target as unknown as Window,
    doc: doc as unknown as Document,
  });

  // Channel page: snapshot, stream subscription from its sequence, reload on reset and
  // on a re-established connection.
  stores.app.getState().setActiveChannel(channelId);
  let eventsSeq: number | null = null;
  let channel!: ChannelSubscriptionHandle;
  const reload = async () => {
    try {
      const snapshot = await api.channels.show(channelId);
      eventsSeq = snapshot.eventsSeq;
      channel.applySnapshot(snapshot);
      stats.reloads += 1;
    } catch {
      // The next trigger reloads again.
    }
  };
  channel = startChannelSubscription({
    channelId,
    currentUserId: undefined,
    subscribeToChannel: createRealtimeContextValue(transport).subscribeToChannel,
    fetchEvents: (id, since) => {
      stats.replayFetches += 1;
      return api.channels.events(id, since);
    },
    startingSeq: () => eventsSeq,
    onReset: () => {
      stats.resets += 1;
      void reload();
    },
    stores,
  });
  const stopReestablished = transport.onReestablished(() => {
    stats.reestablished += 1;
    void reload();
  });
  await reload();

  const waitForState = (state: TransportState, timeoutMs = 15000) =>
    new Promise<void>((resolveWait, reject) => {
      if (transport.getState() === state) return resolveWait();
      const timer = setTimeout(() => {
        remove();
        reject(new Error(`transport not ${state} within ${timeoutMs} ms (is ${transport.getState()})`));
      }, timeoutMs);
      const remove = transport.onStateChange((s) => {
        if (s !== state) return;
        clearTimeout(timer);
        remove();
        resolveWait();
      });
    });

  const streamIdentifiers = [
    subscriptionIdentifier(CHANNEL_STREAM, { channel_id: channelId }),
    subscriptionIdentifier(PRESENCE_CHANNEL),
  ];
  const waitForSubscriptions = async (timeoutMs = 15000) => {
    const deadline = Date.now() + timeoutMs;
    while (!(transport.getState() === 'connected' && streamIdentifiers.every((id) => confirmed.has(id)))) {
      if (Date.now() > deadline) throw new Error('subscriptions not confirmed');
      await new Promise((r) => setTimeout(r, 20));
    }
  };

  return {
    transport,
    stores,
    api,
    channel,
    stats,
    waitForState,
    waitForSubscriptions,
    stop: () => {
      realtime.stop();
      stopPresence();
      stopLoader();
      stopReestablished();
      channel.stop();
      realtime.finalize();
      useAuthStore.getState().logout();
    },
  };
}
