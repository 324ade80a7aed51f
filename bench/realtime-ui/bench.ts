// Throughput of the stores and the dispatcher, the cost of a full channel list and heap
// growth over a long event stream. Prints figures; asserts nothing.
import type { Channel, Message } from '../../ui/api/types';
import { dispatchChannelEvent, type DispatchOptions } from '../../ui/realtime/dispatcher';
import { createPresenceStore } from '../../ui/realtime/presenceStore';
import { createAppStore } from '../../ui/state/appStore';
import { createProjectActivityStore } from '../../ui/state/projectActivityStore';

const STREAM: DispatchOptions = {
  channelId: 'c0',
  currentUserId: 'me',
  routeThreadReplies: true,
  bumpAttachmentsVersion: true,
  bumpMembersVersion: true,
  applyReactions: true,
};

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

function world(channels: number) {
  const app = createAppStore();
  const presence = createPresenceStore();
  const projects = createProjectActivityStore();
  app.getState().setChannels(Array.from({ length: channels }, (_, i) => channel(i)));
  // A subscriber, as views and the history have.
  let notifications = 0;
  app.subscribe(() => (notifications += 1));
  const dispatch = (event: unknown, options: DispatchOptions = STREAM) =>
    dispatchChannelEvent(app.getState(), presence.getState(), event, projects.getState(), options);
  return { app, presence, dispatch, notifications: () => notifications };
}

function rate(label: string, count: number, run: () => void) {
  const start = performance.now();
  run();
  const ms = performance.now() - start;
  console.log(`${label}: ${count} events in ${ms.toFixed(1)} ms = ${Math.round((count / ms) * 1000).toLocaleString('en')} events/s`);
}

function gc() {
  (globalThis as { gc?: () => void }).gc?.();
}

export async function main() {
  if (!(globalThis as { gc?: unknown }).gc) console.log('(run node with --expose-gc for heap figures)');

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

  {
    const w = world(10);
    w.app.getState().setMessages('c0', Array.from({ length: 10000 }, (_, i) => message(i)));
    const n = 5000;
    const events = Array.from({ length: n }, (_, k) => ({ type: 'new_message', seq: k + 1, message: message(10000 + k) }));
    rate('new_message into a channel of 10,000 messages (appending)', n, () => events.forEach((e) => w.dispatch(e)));
    const dup = events.slice(0, 5000);
    rate('new_message already held (live + replayed copies)', dup.length, () => dup.forEach((e) => w.dispatch(e)));
  }

  {
    const w = world(500);
    const n = 100000;
    const events = Array.from({ length: n }, (_, k) => ({
      type: 'unread_update',
      channelId: `c${k % 500}`,
      count: k % 50,
      mentions: k % 3,
      lastMessage: { at: iso(k), preview: `p${k}`, senderName: 'Eve' },
    }));
    rate('unread_update across 500 channels (counters + preview)', n, () => events.forEach((e) => w.dispatch(e, {})));
    const countsOnly = events.map(({ lastMessage: _drop, ...e }) => e);
    rate('unread_update across 500 channels (counters only)', n, () => countsOnly.forEach((e) => w.dispatch(e, {})));
  }

  {
    const app = createAppStore();
    const list = Array.from({ length: 1000 }, (_, i) => channel(i));
    app.getState().setChannels(list);
    const rounds = 200;
    const start = performance.now();
    for (let r = 0; r < rounds; r += 1) app.getState().setChannels(list.map((c) => ({ ...c })));
    const ms = (performance.now() - start) / rounds;
    console.log(`setChannels with 1,000 channels: ${ms.toFixed(3)} ms per call`);
  }

  {
    const w = world(200);
    w.app.getState().setMessages('c0', Array.from({ length: 2000 }, (_, i) => message(i)));
    const mixed = (k: number): unknown => {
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
    };
    for (let k = 0; k < 10000; k += 1) w.dispatch(mixed(k));
    w.presence.getState().clearStaleTyping();
    gc();
    const before = process.memoryUsage().heapUsed;
    rate('mixed events (updates, reactions, counters, typing, presence)', 100000, () => {
      for (let k = 10000; k < 110000; k += 1) w.dispatch(mixed(k));
    });
    gc();
    const after = process.memoryUsage().heapUsed;
    console.log(`heap growth after 100,000 mixed events: ${((after - before) / 1024 / 1024).toFixed(2)} MiB`);

    gc();
    const beforeNew = process.memoryUsage().heapUsed;
    for (let k = 0; k < 100000; k += 1) w.dispatch({ type: 'new_message', seq: k + 1, message: message(100000 + k, `c${1 + (k % 199)}`) });
    gc();
    const afterNew = process.memoryUsage().heapUsed;
    console.log(
      `heap growth after 100,000 new messages kept in 199 channels: ${((afterNew - beforeNew) / 1024 / 1024).toFixed(1)} MiB ` +
        `(${Math.round((afterNew - beforeNew) / 100000)} bytes per message held)`,
    );
  }
}
