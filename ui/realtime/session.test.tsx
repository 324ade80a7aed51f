import { renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { create } from 'zustand';
import { createAppStore } from '../state/appStore';
import { createProjectActivityStore } from '../state/projectActivityStore';
import { startChannelSubscription } from './channelSubscription';
import { cableEndpointFrom, defaultCableEndpoint, resolveCableEndpoint } from './endpoint';
import { openMissionStream } from './missionStream';
import { usePresenceOperations } from './presenceOperations';
import { usePresenceStore } from './presenceStore';
import { createPresenceStore } from './presenceStore';
import { startRealtimeSession } from './realtimeSession';
import { createRealtimeContextValue, RealtimeProvider, useRealtime } from './RealtimeProvider';
import { fakeSocketFactory } from './testing/fakeSocket';
import { message } from './testing/fixtures';
import { RealtimeTransport, subscriptionIdentifier, type TransportState } from './transport';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

describe('cable endpoint', () => {
  it.each([
    ['https://acme.example', null, 'wss://acme.example/cable'],
    ['http://127.0.0.1:3000', '', 'ws://127.0.0.1:3000/cable'],
    ['https://acme.example', 'wss://rt.acme.example/cable', 'wss://rt.acme.example/cable'],
    ['https://acme.example', 'ws://x/c?v=1', 'ws://x/c?v=1'],
    ['https://acme.example', '/live/cable', 'wss://acme.example/live/cable'],
    ['https://acme.example', 'live/cable', 'wss://acme.example/live/cable'],
    ['https://acme.example', 'https://other/cable', 'wss://acme.example/https://other/cable'],
  ])('%s with cableUrl %j', (base, cableUrl, expected) => {
    expect(cableEndpointFrom(base, cableUrl)).toBe(expected);
  });

  it.each([
    ['a successful answer', () => Promise.resolve(new Response(JSON.stringify({ clientId: 'x', cableUrl: '/rt' }))), 'wss://i.example/rt'],
    ['an error status', () => Promise.resolve(new Response('{"cableUrl":"/rt"}', { status: 500 })), 'wss://i.example/cable'],
    ['no cableUrl', () => Promise.resolve(new Response('{"clientId":"x"}')), 'wss://i.example/cable'],
    ['a body that is not JSON', () => Promise.resolve(new Response('<html>')), 'wss://i.example/cable'],
    ['a network failure', () => Promise.reject(new TypeError('offline')), 'wss://i.example/cable'],
  ])('resolves %s', async (_name, fetchConfig, expected) => {
    await expect(resolveCableEndpoint('https://i.example', fetchConfig)).resolves.toBe(expected);
  });

  it('gives up on an instance that stalls in the body after 30 s', async () => {
    const stalledBody = new Response(new ReadableStream({ start: () => {} }), { status: 200 });
    const endpoint = resolveCableEndpoint('https://i.example', () => Promise.resolve(stalledBody));
    await vi.advanceTimersByTimeAsync(29999);
    let settled = false;
    void endpoint.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(endpoint).resolves.toBe('wss://i.example/cable');
  });

  it('gives up on a silent instance after 30 s and uses the default endpoint', async () => {
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(
      (_url, init) =>
        new Promise((_resolve, reject) =>
          init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    const endpoint = resolveCableEndpoint('https://i.example');
    await vi.advanceTimersByTimeAsync(30000);
    await expect(endpoint).resolves.toBe(defaultCableEndpoint('https://i.example'));
    expect(fetchSpy).toHaveBeenCalledWith('https://i.example/velnix/api/v1/oauth_config', expect.anything());
  });
});

describe('shell session of the transport', () => {
  function setup(token: string | null = 'tok1') {
    const factory = fakeSocketFactory();
    const transport = new RealtimeTransport({ createSocket: factory.create, random: () => 0 });
    const auth = create<{ accessToken: string | null }>()(() => ({ accessToken: token }));
    let answer!: (endpoint: string) => void;
    const resolveEndpoint = vi.fn(() => new Promise<string>((r) => (answer = r)));
    const session = startRealtimeSession({ transport, baseUrl: 'https://i.example', authStore: auth, resolveEndpoint });
    return { factory, transport, auth, session, resolveEndpoint, answer: (e: string) => answer(e) };
  }

  it('asks for the endpoint after 100 ms, connects with the token, then follows new tokens', async () => {
    const t = setup();
    await vi.advanceTimersByTimeAsync(99);
    expect(t.resolveEndpoint).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    t.answer('wss://i.example/cable');
    await vi.advanceTimersByTimeAsync(0);
    expect(t.factory.last().url).toBe('wss://i.example/cable?token=tok1');
    expect(console.info).toHaveBeenCalledWith('[VELNIX-RT] cable connect ->', 'wss://i.example/cable');
    t.factory.last().open();
    t.factory.last().receive({ type: 'disconnect', reconnect: false });
    t.auth.setState({ accessToken: null });
    expect(t.factory.sockets).toHaveLength(1);
    t.auth.setState({ accessToken: 'tok2' });
    expect(t.factory.last().url).toBe('wss://i.example/cable?token=tok2');
    t.session.stop();
    t.session.finalize();
    expect(t.transport.getState()).toBe('disconnected');
  });

  it('connects with an empty token when there is none', async () => {
    const t = setup(null);
    await vi.advanceTimersByTimeAsync(100);
    t.answer('ws://x/cable');
    await vi.advanceTimersByTimeAsync(0);
    expect(t.factory.last().url).toBe('ws://x/cable?token=');
  });

  it.each([
    ['during the 100 ms', 50],
    ['while the configuration request is pending', 150],
  ])('going away %s makes no connection at all', async (_name, ms) => {
    const t = setup();
    await vi.advanceTimersByTimeAsync(ms);
    t.session.stop();
    t.session.finalize();
    if (t.resolveEndpoint.mock.calls.length) t.answer('wss://i.example/cable');
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.factory.sockets).toEqual([]);
    t.auth.setState({ accessToken: 'tok2' });
    expect(t.factory.sockets).toEqual([]);
  });

  it('renews a refused token until the session goes away, then no more', async () => {
    const factory = fakeSocketFactory();
    const transport = new RealtimeTransport({ createSocket: factory.create, random: () => 0 });
    const auth = create<{ accessToken: string | null }>()(() => ({ accessToken: 'tok1' }));
    const renewSession = vi.fn(() => Promise.reject(new TypeError('offline')));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const session = startRealtimeSession({
      transport,
      baseUrl: 'https://i.example',
      authStore: auth,
      resolveEndpoint: () => Promise.resolve('wss://i.example/cable'),
      renewSession,
      random: () => 0,
    });
    await vi.advanceTimersByTimeAsync(100);
    factory.last().open();
    factory.last().receive({ type: 'disconnect', reason: 'unauthorized', reconnect: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(renewSession).toHaveBeenCalledTimes(1);
    // Offline: retried after the shortest reconnect delay, then after growing ones.
    await vi.advanceTimersByTimeAsync(500);
    expect(renewSession).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(750);
    expect(renewSession).toHaveBeenCalledTimes(3);
    session.stop();
    await vi.advanceTimersByTimeAsync(60000);
    expect(renewSession).toHaveBeenCalledTimes(3);
    session.finalize();
  });
});

describe('real-time context', () => {
  it('fails outside the provider with the documented message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useRealtime())).toThrow('useRealtime must be used within a RealtimeProvider');
  });

  it('gives the transport and subscribeToChannel inside it', () => {
    const transport = new RealtimeTransport({ createSocket: fakeSocketFactory().create });
    const wrapper = ({ children }: { children: ReactNode }) => <RealtimeProvider transport={transport}>{children}</RealtimeProvider>;
    const { result } = renderHook(() => useRealtime(), { wrapper });
    expect(result.current.transport).toBe(transport);
    const sub = result.current.subscribeToChannel('c-1');
    expect(sub.identifier).toBe('{"channel":"Velnix::ChannelStreamChannel","channel_id":"c-1"}');
  });
});

describe('presence operations of the frame', () => {
  it('performs on the presence channel, applies at once and releases on unmount', () => {
    const factory = fakeSocketFactory();
    const transport = new RealtimeTransport({ createSocket: factory.create });
    transport.connect('ws://h/cable', 't');
    factory.last().open();
    const wrapper = ({ children }: { children: ReactNode }) => <RealtimeProvider transport={transport}>{children}</RealtimeProvider>;
    const { result, unmount } = renderHook(() => usePresenceOperations(), { wrapper });
    result.current.setAway();
    expect(usePresenceStore.getState().myStatus).toBe('away');
    result.current.setAvailable();
    unmount();
    expect(factory.last().frames().map((f) => [f.command, f.data ?? null])).toEqual([
      ['subscribe', null],
      ['message', '{"action":"set_away"}'],
      ['message', '{"action":"set_available"}'],
      ['unsubscribe', null],
    ]);
    expect(usePresenceStore.getState().myStatus).toBe('online');
  });
});

describe('mission stream', () => {
  it('connects with an empty token, subscribes to the signed stream and disconnects', () => {
    const factory = fakeSocketFactory();
    const events: unknown[] = [];
    const states: TransportState[] = [];
    const stream = openMissionStream('wss://i.example/cable', 'sig--1', (e) => events.push(e), (s) => states.push(s), {
      createSocket: factory.create,
    });
    const socket = factory.last();
    expect(socket.url).toBe('wss://i.example/cable?token=');
    socket.open();
    socket.receive({ type: 'welcome' });
    const identifier = subscriptionIdentifier('$pubsub', { signed_stream_name: 'sig--1' });
    socket.receive({ identifier, message: { type: 'status', status: 'running' } });
    stream.disconnect();
    expect(events).toEqual([{ type: 'status', status: 'running' }]);
    expect(socket.frames()).toEqual([
      { command: 'subscribe', identifier },
      { command: 'subscribe', identifier },
      { command: 'unsubscribe', identifier },
    ]);
    expect(states).toEqual(['connecting', 'connected']);
  });
});

describe('channel subscription', () => {
  function setup() {
    const factory = fakeSocketFactory();
    const transport = new RealtimeTransport({ createSocket: factory.create, random: () => 0 });
    transport.connect('ws://h/cable', 't');
    factory.last().open();
    factory.last().receive({ type: 'welcome' });
    const stores = { app: createAppStore(), presence: createPresenceStore(), projects: createProjectActivityStore() };
    stores.app.getState().setMessages('c1', [message({ id: 'root', threadRepliesCount: 0 })]);
    const pages: ((page: unknown) => void)[] = [];
    const fetchEvents = vi.fn(() => new Promise<never>((r) => pages.push(r as never)));
    let seq = 10;
    const onReset = vi.fn();
    const handle = startChannelSubscription({
      channelId: 'c1',
      currentUserId: 'me',
      subscribeToChannel: createRealtimeContextValue(transport).subscribeToChannel,
      fetchEvents,
      startingSeq: () => seq,
      onReset,
      stores,
    });
    const id = subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: 'c1' });
    const live = (event: unknown) => factory.last().receive({ identifier: id, message: event });
    return { factory, transport, stores, handle, fetchEvents, pages, live, onReset, setSeq: (n: number) => (seq = n), id };
  }

  it('applies live events with the stream options and replays a gap', async () => {
    const t = setup();
    t.live({ type: 'new_message', seq: 11, message: message({ id: 'r1', parentId: 'root' }) });
    t.live({ type: 'new_message', seq: 13, message: message({ id: 'm3', createdAt: '2026-01-02T00:00:00.000Z' }) });
    expect(t.fetchEvents).toHaveBeenCalledWith('c1', 11);
    t.pages[0]({
      events: [
        { type: 'new_message', seq: 12, message: message({ id: 'r1', parentId: 'root' }) },
        { type: 'new_message', seq: 13, message: message({ id: 'm3', createdAt: '2026-01-02T00:00:00.000Z' }) },
      ],
      hasMore: false,
    });
    await vi.advanceTimersByTimeAsync(0);
    const list = t.stores.app.getState().messages.c1;
    expect(list.map((m) => m.id)).toEqual(['root', 'm3']);
    expect(list[0].threadRepliesCount).toBe(1);
  });

  it('a snapshot older than applied live events is topped up by a replay', async () => {
    const t = setup();
    const newer = message({ id: 'm11', createdAt: '2026-01-02T00:00:00.000Z' });
    t.live({ type: 'new_message', seq: 11, message: newer });
    // The snapshot was taken before event 11 but arrives after it.
    t.handle.applySnapshot({ messages: [message({ id: 'root' })], eventsSeq: 10 });
    expect(t.stores.app.getState().messages.c1.map((m) => m.id)).toEqual(['root', 'm11']);
    expect(t.fetchEvents).toHaveBeenCalledWith('c1', 10);
    t.pages[0]({ events: [{ type: 'new_message', seq: 11, message: newer }], hasMore: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.stores.app.getState().messages.c1.map((m) => m.id)).toEqual(['root', 'm11']);
    t.handle.applySnapshot({ messages: [message({ id: 'root' }), newer], eventsSeq: 11 });
    expect(t.fetchEvents).toHaveBeenLastCalledWith('c1', 11);
  });

  it('sends typing on the stream and stops cleanly', () => {
    const t = setup();
    t.handle.sendTyping();
    t.handle.stop();
    t.handle.sendTyping();
    t.live({ type: 'new_message', seq: 20, message: message({ id: 'late' }) });
    expect(t.factory.last().frames().map((f) => [f.command, f.data ?? null])).toEqual([
      ['subscribe', null],
      ['message', '{"action":"typing"}'],
      ['unsubscribe', null],
    ]);
    expect(t.stores.app.getState().messages.c1.map((m) => m.id)).toEqual(['root']);
  });
});
