import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import type { ApiClient } from '../api/client';
import { runSignOutResets, startSessionServices } from '../session/sessionServices';
import { useAppStore } from '../state/appStore';
import { usePresenceStore } from './presenceStore';
import { installRealtimeSession, REALTIME_SERVICE } from './sessionWiring';
import { FakeSocket } from './testing/fakeSocket';
import { channel } from './testing/fixtures';
import type { RealtimeTransport } from './transport';

const sockets: FakeSocket[] = [];

function fakeClient(): ApiClient {
  const answers: Record<string, unknown> = {
    '/velnix/api/v1/channels': { channels: [channel({ id: 'c1' })] },
    '/velnix/api/v1/directs': { channels: [] },
    '/velnix/api/v1/unread_counts': { unreadCounts: { c1: 2 } },
  };
  const get = vi.fn((path: string) => Promise.resolve(answers[path]));
  return { baseUrl: 'https://i.example', get } as unknown as ApiClient;
}

let uninstall: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  sockets.length = 0;
  vi.stubGlobal(
    'WebSocket',
    class extends FakeSocket {
      constructor(url: string) {
        super(url);
        sockets.push(this);
      }
    },
  );
  vi.stubGlobal('fetch', vi.fn(() => Promise.reject(new TypeError('offline'))));
  vi.spyOn(console, 'info').mockImplementation(() => {});
  uninstall = installRealtimeSession();
  useAuthStore.getState().setTokens('tok', 'ref');
});

afterEach(() => {
  uninstall();
  useAuthStore.getState().logout();
  useAppStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('real-time services of the signed-in shell', () => {
  it('connects, subscribes to presence, loads channels, and disconnects last', async () => {
    const started = startSessionServices({
      baseUrl: 'https://i.example',
      client: fakeClient(),
      authStore: useAuthStore,
      getCurrentUser: () => ({ id: 'me', displayName: 'Me', email: '' }) as never,
      proactiveRefresh: () => Promise.resolve(false),
    });
    const transport = started.values.get(REALTIME_SERVICE) as RealtimeTransport;
    await vi.advanceTimersByTimeAsync(100);
    expect(sockets.map((s) => s.url)).toEqual(['wss://i.example/cable?token=tok']);
    sockets[0].open();
    sockets[0].receive({ type: 'welcome' });
    expect(sockets[0].frames()).toContainEqual({ command: 'subscribe', identifier: '{"channel":"Velnix::PresenceChannel"}' });
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['c1']);
    expect(useAppStore.getState().unreadCounts).toEqual({ c1: 2 });

    started.stop();
    expect(transport.getState()).toBe('disconnected');
    expect(sockets[0].closedByClient).toBe(true);
  });

  it('signing out empties the per-user stores', () => {
    useAppStore.getState().setChannels([channel({ id: 'c1' })]);
    usePresenceStore.getState().setOnline('u');
    runSignOutResets();
    expect(useAppStore.getState().channels).toEqual([]);
    expect(usePresenceStore.getState().onlineUsers).toEqual({});
  });
});
