import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelEventPage } from '../api/types';
import { createAppStore } from '../state/appStore';
import { createProjectActivityStore } from '../state/projectActivityStore';
import { batchStreamStores, startChannelSubscription } from './channelSubscription';
import { createPresenceStore } from './presenceStore';
import { CHANNEL_STREAM, createRealtimeContextValue } from './RealtimeProvider';
import { fakeSocketFactory } from './testing/fakeSocket';
import { message } from './testing/fixtures';
import { MAX_QUEUED_FRAMES, RealtimeTransport, subscriptionIdentifier } from './transport';

const STREAM = subscriptionIdentifier(CHANNEL_STREAM, { channel_id: 'c1' });

/** A transport that batches frames, recording every delivery and batch boundary. */
function setup() {
  const factory = fakeSocketFactory();
  const log: string[] = [];
  const transport = new RealtimeTransport({
    createSocket: factory.create,
    random: () => 0,
    batch: (deliver) => {
      log.push('batch{');
      deliver();
      log.push('}');
    },
  });
  transport.connect('ws://h/cable', 't');
  factory.last().open();
  factory.last().receive({ type: 'welcome' });
  const sub = transport.subscribe(CHANNEL_STREAM, { channel_id: 'c1' });
  sub.onReceived((m) => log.push(`handler:${(m as { n: number }).n}`));
  transport.onMessage((m) => log.push(`listener:${(m as { n: number }).n}`));
  const frame = (n: number) => factory.last().receive({ identifier: STREAM, message: { n } });
  return { factory, transport, sub, log, frame };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('a transport that batches frames', () => {
  it('delivers the frames of one tick together, in order, handlers before listeners', () => {
    const t = setup();
    t.frame(1);
    t.frame(2);
    expect(t.log).toEqual([]);
    vi.advanceTimersByTime(0);
    expect(t.log).toEqual(['batch{', 'handler:1', 'listener:1', 'handler:2', 'listener:2', '}']);
    t.frame(3);
    vi.advanceTimersByTime(0);
    expect(t.log.slice(6)).toEqual(['batch{', 'handler:3', 'listener:3', '}']);
  });

  it.each([
    ['a control frame', (t: ReturnType<typeof setup>) => t.factory.last().receive({ type: 'disconnect', reconnect: true })],
    ['the socket closing', (t: ReturnType<typeof setup>) => t.factory.last().serverClose()],
    ['releasing the subscription', (t: ReturnType<typeof setup>) => t.sub.unsubscribe()],
    ['a disconnect', (t: ReturnType<typeof setup>) => t.transport.disconnect()],
  ])('delivers what is queued before %s', (_name, act) => {
    const t = setup();
    t.transport.onStateChange((state) => t.log.push(`state:${state}`));
    t.frame(1);
    act(t);
    expect(t.log.slice(0, 4)).toEqual(['batch{', 'handler:1', 'listener:1', '}']);
  });

  it('delivers at once when the queue is full', () => {
    const t = setup();
    for (let n = 1; n <= MAX_QUEUED_FRAMES; n += 1) t.frame(n);
    expect(t.log.filter((l) => l.startsWith('handler'))).toHaveLength(MAX_QUEUED_FRAMES);
    expect(t.log.filter((l) => l === 'batch{')).toHaveLength(1);
  });
});

describe('the open channel over a batching transport', () => {
  function channelSetup() {
    const factory = fakeSocketFactory();
    const stores = { app: createAppStore(), presence: createPresenceStore(), projects: createProjectActivityStore() };
    const transport = new RealtimeTransport({
      createSocket: factory.create,
      random: () => 0,
      batch: (deliver) => batchStreamStores(stores, deliver),
    });
    transport.connect('ws://h/cable', 't');
    factory.last().open();
    factory.last().receive({ type: 'welcome' });
    stores.app.getState().setMessages('c1', [message({ id: 'm1' })]);
    const pages: ((page: ChannelEventPage) => void)[] = [];
    const handle = startChannelSubscription({
      channelId: 'c1',
      currentUserId: 'me',
      subscribeToChannel: createRealtimeContextValue(transport).subscribeToChannel,
      fetchEvents: () => new Promise<ChannelEventPage>((resolve) => pages.push(resolve)),
      startingSeq: () => 10,
      onReset: () => {},
      stores,
    });
    const live = (event: unknown) => factory.last().receive({ identifier: STREAM, message: event });
    const notifications = vi.fn();
    stores.app.subscribe(notifications);
    return { stores, handle, pages, live, notifications };
  }

  const edit = (seq: number, content: string) => ({ type: 'message_updated', seq, message: { id: 'm1', channelId: 'c1', content } });

  it('applies a burst of live events as one store change', () => {
    const t = channelSetup();
    t.live(edit(11, 'v1'));
    t.live({ type: 'new_message', seq: 12, message: message({ id: 'm2', createdAt: '2026-01-01T11:00:00.000Z' }) });
    expect(t.notifications).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(t.notifications).toHaveBeenCalledTimes(1);
    expect(t.stores.app.getState().messages.c1.map((m) => [m.id, m.content])).toEqual([
      ['m1', 'v1'],
      ['m2', 'text of m2'],
    ]);
  });

  it('live events still queued go before a replay page, which holds newer ones', async () => {
    const t = channelSetup();
    t.live(edit(13, 'v13'));
    vi.advanceTimersByTime(0);
    // A replay of 11..12 is on its way; a stale copy of 13 arrives live and waits in the queue.
    t.live(edit(13, 'v13'));
    t.pages[0]({ events: [edit(11, 'v11'), edit(12, 'v12'), edit(13, 'v13'), edit(14, 'v14')], hasMore: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.stores.app.getState().messages.c1[0].content).toBe('v14');
    expect(t.handle.gapFiller.lastSeq).toBe(14);
  });

  it('a replay page is one store change, and its older edits do not revert the newer live one', async () => {
    const t = channelSetup();
    t.live(edit(13, 'v13'));
    vi.advanceTimersByTime(0);
    t.notifications.mockClear();
    const missed = (seq: number, id: string) => ({ type: 'new_message', seq, message: message({ id, createdAt: '2026-01-01T11:00:00.000Z' }) });
    t.pages[0]({ events: [edit(11, 'v11'), missed(12, 'm2'), edit(12, 'v12'), missed(12, 'm3'), edit(13, 'v13')], hasMore: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(t.notifications).toHaveBeenCalledTimes(1);
    expect(t.stores.app.getState().messages.c1.map((m) => [m.id, m.content])).toEqual([
      ['m1', 'v13'],
      ['m2', 'text of m2'],
      ['m3', 'text of m3'],
    ]);
  });

  it('events received before the page is left are applied', () => {
    const t = channelSetup();
    t.live(edit(11, 'v1'));
    t.handle.stop();
    expect(t.stores.app.getState().messages.c1[0].content).toBe('v1');
  });
});
