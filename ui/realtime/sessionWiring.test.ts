import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { createApiClient, type ApiClient } from '../api/client';
import { installFakeFetch, jsonResponse, textResponse, type FetchCall } from '../api/fakeFetch';
import { dispatchHostEvent } from '../bridge';
import { runSignOutResets, startSessionServices, type StartedSession } from '../session/sessionServices';
import { useAppStore } from '../state/appStore';
import { useLiveStatus } from './liveStatus';
import { usePresenceStore } from './presenceStore';
import { installRealtimeSession, REALTIME_SERVICE } from './sessionWiring';
import { FakeSocket } from './testing/fakeSocket';
import { channel } from './testing/fixtures';
import type { RealtimeTransport } from './transport';
import { HOST_NETWORK_EVENT, HOST_RESUMED_EVENT } from './wakeSignals';

const BASE = 'https://i.example';
const PRESENCE = '{"channel":"Velnix::PresenceChannel"}';
const REFUSED = { type: 'disconnect', reason: 'unauthorized', reconnect: false };

const sockets: FakeSocket[] = [];
/** Socket and listener events in the order they happened. */
const events: string[] = [];

const answers: Record<string, unknown> = {
  '/velnix/api/v1/channels': { channels: [channel({ id: 'c1' })] },
  '/velnix/api/v1/directs': { channels: [] },
  '/velnix/api/v1/unread_counts': { unreadCounts: { c1: 2 } },
};

let fetchCalls: FetchCall[];
/** Paths answered 401 while the access token is still this one. */
let expiredToken: string | null;

function restAnswer(call: FetchCall): Response {
  const path = call.url.slice(BASE.length);
  if (path === '/velnix/api/v1/oauth_config') throw new TypeError('offline');
  if (expiredToken && call.headers.Authorization === `Bearer ${expiredToken}`) return textResponse('expired', 401);
  return path in answers ? jsonResponse(answers[path]) : textResponse('not found', 404);
}

function shellClient(refresh: () => Promise<boolean>, onUnauthorized = vi.fn()): ApiClient {
  return createApiClient({ baseUrl: BASE, getToken: () => useAuthStore.getState().accessToken, refresh, onUnauthorized });
}

function start(client: ApiClient): { started: StartedSession; transport: RealtimeTransport } {
  const started = startSessionServices({
    baseUrl: BASE,
    client,
    authStore: useAuthStore,
    getCurrentUser: () => ({ id: 'me', displayName: 'Me', email: '' }) as never,
    proactiveRefresh: () => Promise.resolve(false),
  });
  return { started, transport: started.values.get(REALTIME_SERVICE) as RealtimeTransport };
}

/** Starts the session and completes the first handshake. */
async function startConnected(client: ApiClient) {
  const session = start(client);
  await vi.advanceTimersByTimeAsync(100);
  sockets[0].open();
  sockets[0].receive({ type: 'welcome' });
  return session;
}

/** A refresh that puts `token` in place, as the shell's refresh does. */
function refreshTo(token: string) {
  return vi.fn(async () => {
    useAuthStore.getState().setTokens(token, `refresh-${token}`);
    return true;
  });
}

let uninstall: () => void;
let started: StartedSession | null;

beforeEach(() => {
  vi.useFakeTimers();
  sockets.length = 0;
  events.length = 0;
  expiredToken = null;
  started = null;
  vi.stubGlobal(
    'WebSocket',
    class extends FakeSocket {
      constructor(url: string) {
        super(url);
        sockets.push(this);
      }
      override send(data: string): void {
        super.send(data);
        const frame = JSON.parse(data) as { command: string; identifier: string };
        events.push(`${frame.command} ${frame.identifier}`);
      }
      override close(): void {
        super.close();
        events.push('close');
      }
    },
  );
  fetchCalls = installFakeFetch(restAnswer).calls;
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  uninstall = installRealtimeSession();
  useAuthStore.getState().setTokens('tok', 'ref');
});

afterEach(() => {
  started?.stop();
  uninstall();
  useAuthStore.getState().logout();
  useAppStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('real-time services of the signed-in shell', () => {
  it('connects, subscribes to presence, loads channels, and disconnects last', async () => {
    const session = await startConnected(shellClient(refreshTo('unused')));
    expect(sockets.map((s) => s.url)).toEqual(['wss://i.example/cable?token=tok']);
    expect(sockets[0].frames()).toContainEqual({ command: 'subscribe', identifier: PRESENCE });
    await vi.waitFor(() => expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['c1']));
    expect(useAppStore.getState().unreadCounts).toEqual({ c1: 2 });

    const removed = vi.spyOn(window, 'removeEventListener');
    removed.mockImplementation(function (this: Window, type: string) {
      events.push(`stop listening ${type}`);
    } as never);
    session.started.stop();
    // The presence release reaches the server and the loader stops following the window
    // while the socket is still open; the socket closes last.
    const closeAt = events.indexOf('close');
    expect(closeAt).toBe(events.length - 1);
    expect(events.indexOf(`unsubscribe ${PRESENCE}`)).toBeGreaterThan(-1);
    expect(events.indexOf(`unsubscribe ${PRESENCE}`)).toBeLessThan(closeAt);
    expect(events.lastIndexOf('stop listening focus')).toBeGreaterThan(-1);
    expect(events.lastIndexOf('stop listening focus')).toBeLessThan(closeAt);
    expect(session.transport.getState()).toBe('disconnected');
  });

  it('signing out empties the per-user stores', () => {
    useAppStore.getState().setChannels([channel({ id: 'c1' })]);
    usePresenceStore.getState().setOnline('u');
    runSignOutResets();
    expect(useAppStore.getState().channels).toEqual([]);
    expect(usePresenceStore.getState().onlineUsers).toEqual({});
  });
});

describe('a refused access token', () => {
  it('is renewed although no request needs it, and the transport reconnects at once', async () => {
    const refresh = refreshTo('tok2');
    ({ started } = await startConnected(shellClient(refresh)));
    sockets[0].receive(REFUSED);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(sockets.map((s) => s.url)).toEqual(['wss://i.example/cable?token=tok', 'wss://i.example/cable?token=tok2']);
    sockets[1].open();
    sockets[1].receive({ type: 'welcome' });
    expect(sockets[1].frames()).toContainEqual({ command: 'subscribe', identifier: PRESENCE });
  });

  it('shares the refresh with a request answered 401 at the same moment', async () => {
    const renew = refreshTo('tok2');
    const refresh = vi.fn(async () => {
      await new Promise((resolve) => setTimeout(resolve, 50));
      return renew();
    });
    const client = shellClient(refresh);
    ({ started } = await startConnected(client));
    expiredToken = 'tok';
    // A request answered 401 at the same moment shares the one refresh.
    const request = client.get('/velnix/api/v1/channels');
    sockets[0].receive(REFUSED);
    await vi.advanceTimersByTimeAsync(50);
    await request;
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(sockets.map((s) => s.url)).toEqual(['wss://i.example/cable?token=tok', 'wss://i.example/cable?token=tok2']);
  });

  it('a renewal that lands while the socket opens is used when the refusal comes', async () => {
    const refresh = refreshTo('tok2');
    const client = shellClient(refresh);
    ({ started } = await startConnected(client));
    sockets[0].serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    sockets[1].open();
    // A request renews the token between the socket opening and the server's refusal.
    await client.refreshTokens();
    sockets[1].receive(REFUSED);
    await vi.advanceTimersByTimeAsync(0);
    expect(sockets.map((s) => s.url.split('token=')[1])).toEqual(['tok', 'tok', 'tok2']);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('a refresh refused for good ends the session and opens no socket', async () => {
    const onUnauthorized = vi.fn(() => useAuthStore.getState().logout());
    const refresh = vi.fn(() => Promise.resolve(false));
    ({ started } = await startConnected(shellClient(refresh, onUnauthorized)));
    sockets[0].receive(REFUSED);
    await vi.advanceTimersByTimeAsync(60000);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(sockets).toHaveLength(1);
  });

  it('offline, the renewal is retried later, and at once when the network comes back', async () => {
    const refresh = vi
      .fn<() => Promise<boolean>>()
      .mockRejectedValueOnce(new TypeError('Load failed'))
      .mockRejectedValueOnce(new TypeError('Load failed'))
      .mockImplementation(refreshTo('tok2'));
    ({ started } = await startConnected(shellClient(refresh)));
    sockets[0].receive(REFUSED);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(refresh).toHaveBeenCalledTimes(2);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh).toHaveBeenCalledTimes(3);
    expect(sockets.at(-1)?.url).toBe('wss://i.example/cable?token=tok2');
    expect(fetchCalls.some((call) => call.url.endsWith('/oauth_config'))).toBe(true);
  });
});

describe('waking up', () => {
  it.each([
    ['the system resumed', () => dispatchHostEvent(HOST_RESUMED_EVENT, null)],
    ['the network came back (host)', () => dispatchHostEvent(HOST_NETWORK_EVENT, { available: true })],
    ['the browser is online', () => window.dispatchEvent(new Event('online'))],
  ])('%s: a silent connection is replaced at once and the backoff reset', async (_name, signal) => {
    let transport: RealtimeTransport;
    ({ started, transport } = await startConnected(shellClient(refreshTo('unused'))));
    // Frames stop (the machine slept); the liveness monitor has not seen it yet.
    await vi.advanceTimersByTimeAsync(2900);
    sockets[0].receive({ type: 'ping' });
    vi.setSystemTime(Date.now() + 60000);
    signal();
    expect(sockets).toHaveLength(2);
    expect(sockets[0].closedByClient).toBe(true);
    expect(transport.reconnectAttempts).toBe(0);
  });

  it('a pending reconnection happens now when the window comes back in front; a live one stays', async () => {
    ({ started } = await startConnected(shellClient(refreshTo('unused'))));
    window.dispatchEvent(new Event('focus'));
    expect(sockets).toHaveLength(1);
    sockets[0].serverClose();
    expect(sockets).toHaveLength(1);
    document.dispatchEvent(new Event('visibilitychange'));
    expect(sockets).toHaveLength(2);
  });

  it('losing the network needs no reconnection', async () => {
    ({ started } = await startConnected(shellClient(refreshTo('unused'))));
    vi.setSystemTime(Date.now() + 60000);
    dispatchHostEvent(HOST_NETWORK_EVENT, { available: false });
    expect(sockets).toHaveLength(1);
  });
});

describe('live status', () => {
  it('says "reconnecting" once live updates have been down for the liveness window', async () => {
    const session = await startConnected(shellClient(refreshTo('unused')));
    started = session.started;
    await vi.advanceTimersByTimeAsync(2000);
    sockets[0].serverClose();
    // Reconnections keep failing.
    for (let i = 0; i < 5; i += 1) {
      await vi.advanceTimersByTimeAsync(800);
      sockets.at(-1)?.serverClose();
    }
    expect(useLiveStatus.getState().reconnecting).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    sockets.at(-1)?.open();
    sockets.at(-1)?.receive({ type: 'welcome' });
    expect(useLiveStatus.getState().reconnecting).toBe(false);
  });

  it('a quick reconnection says nothing', async () => {
    ({ started } = await startConnected(shellClient(refreshTo('unused'))));
    sockets[0].serverClose();
    await vi.advanceTimersByTimeAsync(1000);
    sockets[1].open();
    sockets[1].receive({ type: 'welcome' });
    // Past the liveness window counted from the loss, with the new connection still fresh.
    await vi.advanceTimersByTimeAsync(5500);
    expect(useLiveStatus.getState().reconnecting).toBe(false);
  });
});
