// Throughput of the stores and the dispatcher, the cost of a full channel list and heap
// growth over a long event stream. Prints figures; asserts nothing.
//
// Events enter where the transport hands them over: the handlers that the channel stream
// subscription (gap filler, dispatcher) and the presence subscription register on the
// transport. Each case is measured per event (one store change per operation, as when
// frames arrive apart) and batched as the shell's transport batches a burst (every frame
// queued during one tick, at most MAX_QUEUED_FRAMES, delivered inside one store batch).
// A last set of figures feeds serialized frames through a real transport, JSON parsing
// included.
import type { Channel, Message } from '../../ui/api/types';
import { batchStreamStores, startChannelSubscription, type ChannelStreamStores } from '../../ui/realtime/channelSubscription';
import { createPresenceStore } from '../../ui/realtime/presenceStore';
import { startPresenceSubscription } from '../../ui/realtime/presenceSubscription';
import { CHANNEL_STREAM, PRESENCE_CHANNEL } from '../../ui/realtime/RealtimeProvider';
import { FakeSocket } from '../../ui/realtime/testing/fakeSocket';
import { MAX_QUEUED_FRAMES, RealtimeTransport, subscriptionIdentifier } from '../../ui/realtime/transport';
import { createAppStore } from '../../ui/state/appStore';
import { createProjectActivityStore } from '../../ui/state/projectActivityStore';

const base = Date.parse('2026-01-01T00:00:00.000Z');
const iso = (i: number) => new Date(base + i * 1000).toISOString();

function message(i: number, channelId = 'c0'): Message {
  return {
    id: `m-${i}`,
    channelId,
    senderId: `u-${i % 7}`,
    senderName: `User ${i % 7}`,
    senderType: 'User',
    content: `Message **${i}** pour @[Ann](aa-${i % 5}) avec un peu de texte`,
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: iso(i),
    reactions: [],
    attachments: [],
  };
}

function channel(i: number): Channel {
  return {
    id: `c${i}`,
    name: `channel ${i}`,
    channelType: 'public',
    createdAt: iso(0),
    membershipsCount: 5,
    isFavorite: false,
    section: null,
    hidden: false,
    lastMessagePreview: i % 2 ? 'preview' : null,
  };
}

// Every transport made, disconnected at the end: their liveness timers keep node alive.
// What each world started (heartbeat timers, sockets), stopped at the end so the run exits.
const stoppers: (() => void)[] = [];

const STREAM_ID = subscriptionIdentifier(CHANNEL_STREAM, { channel_id: 'c0' });
const PRESENCE_ID = subscriptionIdentifier(PRESENCE_CHANNEL);

/**
 * Stores with `channels` channels, the open channel c0's stream subscription and the
 * presence subscription, both on one transport (with or without the shell's batching).
 */
function world(channels: number, options: { batchFrames?: boolean } = {}) {
  const stores: ChannelStreamStores & { app: ReturnType<typeof createAppStore> } = {
    app: createAppStore(),
    presence: createPresenceStore(),
    projects: createProjectActivityStore(),
  };
  stores.app.getState().setChannels(Array.from({ length: channels }, (_, i) => channel(i)));
  // A subscriber, as views and the history have.
  let notifications = 0;
  stores.app.subscribe(() => (notifications += 1));

  const socket = new FakeSocket('ws://bench');
  const transport = new RealtimeTransport({
    createSocket: () => socket,
    batch: options.batchFrames ? (deliver) => batchStreamStores(stores, deliver) : undefined,
  });
  stoppers.push(() => transport.disconnect());
  transport.connect('ws://bench', 't');
  socket.open();
  socket.receive({ type: 'welcome' });
  startChannelSubscription({
    channelId: 'c0',
    currentUserId: 'me',
    subscribeToChannel: (id) => transport.subscribe(CHANNEL_STREAM, { channel_id: id }),
    fetchEvents: () => new Promise(() => {}),
    startingSeq: () => null,
    onReset: () => {},
    stores,
  });
  const stopPresence = startPresenceSubscription({ transport, app: stores.app, presence: stores.presence, onMissingChannel: () => {} });
  stoppers.push(stopPresence);

  const handlers = (identifier: string) => [...(transport.subscriptions.get(identifier) ?? [])];
  const [onStream] = handlers(STREAM_ID);
  const [onPresence] = handlers(PRESENCE_ID);
  return {
    ...stores,
    socket,
    transport,
    onStream,
    onPresence,
    /** One event as the transport hands over a frame that arrived alone. */
    deliver: (handler: (event: unknown) => void, event: unknown) => handler(event),
    /** A burst as the shell's transport hands it over: one store batch. */
    deliverBurst: (handler: (event: unknown) => void, events: readonly unknown[]) =>
      batchStreamStores(stores, () => events.forEach(handler)),
    notifications: () => notifications,
  };
}

type World = ReturnType<typeof world>;

function rate(label: string, count: number, run: () => void): number {
  const start = performance.now();
  run();
  const ms = performance.now() - start;
  const perSecond = Math.round((count / ms) * 1000);
  console.log(`${label}: ${count} events in ${ms.toFixed(1)} ms = ${perSecond.toLocaleString('en')} events/s`);
  return perSecond;
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

function gc() {
  (globalThis as { gc?: () => void }).gc?.();
}

const BURSTS = [16, MAX_QUEUED_FRAMES];

/** Runs one case per event, then batched for each burst size, each on a fresh world. */
function measure(
  label: string,
  setup: (w: World) => void,
  handlerOf: (w: World) => (event: unknown) => void,
  events: readonly unknown[],
) {
  {
    const w = world(0);
    setup(w);
    const handler = handlerOf(w);
    rate(`${label} — per event`, events.length, () => events.forEach((e) => w.deliver(handler, e)));
  }
  for (const size of BURSTS) {
    const w = world(0);
    setup(w);
    const handler = handlerOf(w);
    const bursts = chunks(events, size);
    rate(`${label} — batched, bursts of ${size}`, events.length, () => bursts.forEach((b) => w.deliverBurst(handler, b)));
  }
}

function newMessageCase() {
  const n = 5000;
  const events = Array.from({ length: n }, (_, k) => ({ type: 'new_message', seq: k + 1, message: message(10000 + k) }));
  const setup = (w: World) => {
    w.app.getState().setChannels(Array.from({ length: 10 }, (_, i) => channel(i)));
    w.app.getState().setMessages('c0', Array.from({ length: 10000 }, (_, i) => message(i)));
  };
  measure('new_message into a channel of 10,000 messages (appending)', setup, (w) => w.onStream, events);
  // Live and replayed copies: the same events once more, on top of the first delivery.
  const w = world(0);
  setup(w);
  w.deliverBurst(w.onStream, events);
  rate('new_message already held (live + replayed copies) — per event', n, () => events.forEach((e) => w.deliver(w.onStream, e)));
}

function unreadCase() {
  const n = 100000;
  const events = Array.from({ length: n }, (_, k) => ({
    type: 'unread_update',
    channelId: `c${k % 500}`,
    count: k % 50,
    mentions: k % 3,
    lastMessage: { at: iso(k), preview: `p${k}`, senderName: 'Eve' },
  }));
  const setup = (w: World) => w.app.getState().setChannels(Array.from({ length: 500 }, (_, i) => channel(i)));
  measure('unread_update across 500 channels (counters + preview)', setup, (w) => w.onPresence, events);
  const countsOnly = events.map(({ lastMessage: _drop, ...e }) => e);
  measure('unread_update across 500 channels (counters only)', setup, (w) => w.onPresence, countsOnly);
}

function mixedEvent(k: number): unknown {
  switch (k % 6) {
    case 0:
      return { type: 'unread_update', channelId: `c${k % 200}`, count: k % 9 };
    case 1:
      return { type: 'message_updated', message: { id: `m-${k % 2000}`, channelId: 'c0', content: `edit ${k}` } };
    case 2:
      return { type: 'reaction_added', channelId: 'c0', messageId: `m-${k % 2000}`, emoji: '👍', actorId: `u-${k % 5}` };
    case 3:
      return { type: 'reaction_removed', channelId: 'c0', messageId: `m-${(k - 1) % 2000}`, emoji: '👍', actorId: `u-${(k - 1) % 5}` };
    case 4:
      return { type: 'typing', userId: `u-${k % 9}`, userName: 'U' };
    default:
      return { type: 'presence_update', userId: `u-${k % 50}`, status: k % 2 ? 'online' : 'away' };
  }
}

function mixedCase() {
  // Counters and presence arrive on the presence channel, the rest on the open stream.
  const route = (w: World) => (event: unknown) => {
    const type = (event as { type: string }).type;
    (type === 'unread_update' || type === 'presence_update' ? w.onPresence : w.onStream)(event);
  };
  const setup = (w: World) => {
    w.app.getState().setChannels(Array.from({ length: 200 }, (_, i) => channel(i)));
    w.app.getState().setMessages('c0', Array.from({ length: 2000 }, (_, i) => message(i)));
    for (let k = 0; k < 10000; k += 1) route(w)(mixedEvent(k));
    w.presence.getState().clearStaleTyping();
  };
  const events = Array.from({ length: 100000 }, (_, k) => mixedEvent(10000 + k));
  measure('mixed events (updates, reactions, counters, typing, presence)', setup, route, events);
}

function heapCase() {
  const w = world(200);
  w.app.getState().setMessages('c0', Array.from({ length: 2000 }, (_, i) => message(i)));
  const route = (event: unknown) => {
    const type = (event as { type: string }).type;
    (type === 'unread_update' || type === 'presence_update' ? w.onPresence : w.onStream)(event);
  };
  for (let k = 0; k < 10000; k += 1) route(mixedEvent(k));
  w.presence.getState().clearStaleTyping();
  gc();
  const before = process.memoryUsage().heapUsed;
  for (let k = 10000; k < 110000; k += 1) route(mixedEvent(k));
  gc();
  const after = process.memoryUsage().heapUsed;
  console.log(`heap growth after 100,000 mixed events: ${((after - before) / 1024 / 1024).toFixed(2)} MiB`);

  gc();
  const beforeNew = process.memoryUsage().heapUsed;
  // Messages of other channels arrive on the presence channel (no stream is open for them).
  for (let k = 0; k < 100000; k += 1) {
    w.onPresence({ type: 'new_message', message: message(100000 + k, `c${1 + (k % 199)}`) });
  }
  gc();
  const afterNew = process.memoryUsage().heapUsed;
  console.log(
    `heap growth after 100,000 new messages kept in 199 channels: ${((afterNew - beforeNew) / 1024 / 1024).toFixed(1)} MiB ` +
      `(${Math.round((afterNew - beforeNew) / 100000)} bytes per message held)`,
  );
}

function setChannelsCase() {
  const app = createAppStore();
  const list = Array.from({ length: 1000 }, (_, i) => channel(i));
  app.getState().setChannels(list);
  const rounds = 200;
  const start = performance.now();
  for (let r = 0; r < rounds; r += 1) app.getState().setChannels(list.map((c) => ({ ...c })));
  const ms = (performance.now() - start) / rounds;
  console.log(`setChannels with 1,000 channels: ${ms.toFixed(3)} ms per call`);
}

/** Serialized frames through a real transport: JSON parsing and the transport's queue included. */
function transportCase() {
  const frames = (identifier: string, events: readonly unknown[]) =>
    events.map((message) => JSON.stringify({ identifier, message }));
  const newMessages = frames(
    STREAM_ID,
    Array.from({ length: 5000 }, (_, k) => ({ type: 'new_message', seq: k + 1, message: message(10000 + k) })),
  );
  const unread = frames(
    PRESENCE_ID,
    Array.from({ length: 100000 }, (_, k) => ({ type: 'unread_update', channelId: `c${k % 500}`, count: k % 50, mentions: k % 3 })),
  );
  for (const batchFrames of [false, true]) {
    const mode = batchFrames ? `batched by the transport (up to ${MAX_QUEUED_FRAMES} per flush)` : 'per frame';
    {
      const w = world(10, { batchFrames });
      w.app.getState().setMessages('c0', Array.from({ length: 10000 }, (_, i) => message(i)));
      rate(`transport: new_message frames into 10,000 messages, ${mode}`, newMessages.length, () => {
        newMessages.forEach((f) => w.socket.receive(f));
        w.transport.flushFrames();
      });
    }
    {
      const w = world(500, { batchFrames });
      rate(`transport: unread_update frames across 500 channels, ${mode}`, unread.length, () => {
        unread.forEach((f) => w.socket.receive(f));
        w.transport.flushFrames();
      });
    }
  }
}

export async function main() {
  if (!(globalThis as { gc?: unknown }).gc) console.log('(run node with --expose-gc for heap figures)');
  // The presence handler writes every event to the diagnostic log; silenced here.
  console.debug = () => {};

  // Machine calibration: the two copies every immutable update of these stores pays for.
  {
    let counts: Record<string, number> = {};
    for (let i = 0; i < 500; i += 1) counts[`c${i}`] = i;
    const rounds = 2000;
    let start = performance.now();
    for (let k = 0; k < rounds; k += 1) counts = { ...counts, [`c${k % 500}`]: k };
    console.log(`baseline: copy of a 500-key map: ${(((performance.now() - start) / rounds) * 1000).toFixed(1)} µs`);
    const list = Array.from({ length: 10000 }, (_, i) => message(i));
    start = performance.now();
    for (let k = 0; k < rounds; k += 1) list.concat([list[k]]);
    console.log(`baseline: copy of a 10,000-message list: ${(((performance.now() - start) / rounds) * 1000).toFixed(1)} µs`);
  }

  newMessageCase();
  unreadCase();
  setChannelsCase();
  mixedCase();
  heapCase();
  transportCase();
  for (const stop of stoppers) stop();
}
