import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchChannelEvent } from '../realtime/dispatcher';
import { createPresenceStore } from '../realtime/presenceStore';
import { channel, message, STREAM_OPTIONS } from '../realtime/testing/fixtures';
import { createAppStore, type AppState } from './appStore';
import { batchStores } from './batch';
import { createProjectActivityStore } from './projectActivityStore';

const at = (minute: number) => `2026-01-01T10:${String(minute).padStart(2, '0')}:00.000Z`;

const STREAM = STREAM_OPTIONS;

/** Freezes every collection of the state and the records in them: a write throws. */
function freezeState(state: AppState): void {
  const freezeDeep = (value: unknown) => {
    if (typeof value !== 'object' || value === null || Object.isFrozen(value)) return;
    Object.freeze(value);
    for (const inner of Object.values(value)) freezeDeep(inner);
  };
  for (const value of Object.values(state)) if (typeof value !== 'function') freezeDeep(value);
}

function world() {
  const app = createAppStore();
  const presence = createPresenceStore();
  const projects = createProjectActivityStore();
  app.getState().setChannels([channel({ id: 'c1' }), channel({ id: 'c2' }), channel({ id: 'c3' })]);
  app.getState().setMessages('c1', [
    message({ id: 'a', createdAt: at(1), reactions: [{ emoji: '👍', count: 1, actorIds: ['u1'] }] }),
    message({ id: 'b', createdAt: at(3) }),
    message({ id: 'temp-1', clientId: 'k1', sendStatus: 'pending', createdAt: at(9) }),
  ]);
  app.getState().setMessages('c2', [message({ id: 'x', channelId: 'c2' })]);
  app.getState().setUnreadCount('c2', 4);
  const dispatch = (event: unknown) =>
    dispatchChannelEvent(app.getState(), presence.getState(), event, projects.getState(), STREAM);
  const batch = (apply: () => void) => batchStores([app.getState(), presence.getState(), projects.getState()], apply);
  return { app, presence, projects, dispatch, batch };
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-01T00:00:00.000Z') });
});
afterEach(() => {
  vi.useRealTimers();
});

// A burst mixing live and replayed copies, placeholders, edits, deletes, reactions, pins,
// counters and channel changes.
const newMessage = (id: string, minute: number, extra: object = {}) => ({
  type: 'new_message',
  message: message({ id, createdAt: at(minute), ...extra }),
});
const BURSTS: [string, unknown[]][] = [
  [
    'live and replayed copies, out of order',
    [newMessage('m5', 5), newMessage('m2', 2), newMessage('m5', 5), newMessage('m4', 4), newMessage('m2', 2)],
  ],
  [
    'the server copy replaces the placeholder, then comes again',
    [newMessage('srv', 8, { clientId: 'k1' }), newMessage('m6', 6), newMessage('srv', 8, { clientId: 'k1' })],
  ],
  [
    'edits, deletes, reactions and pins on new and old messages',
    [
      newMessage('m5', 5),
      { type: 'message_updated', message: { id: 'm5', channelId: 'c1', content: 'v1' } },
      { type: 'reaction_added', channelId: 'c1', messageId: 'm5', emoji: '🎉', actorId: 'u1' },
      { type: 'reaction_added', channelId: 'c1', messageId: 'a', emoji: '👍', actorId: 'u2' },
      { type: 'reaction_removed', channelId: 'c1', messageId: 'a', emoji: '👍', actorId: 'u1' },
      { type: 'message_updated', message: { id: 'm5', channelId: 'c1', content: 'v2' } },
      { type: 'message_deleted', channelId: 'c1', messageId: 'b' },
      { type: 'message_pinned', channelId: 'c1', messageId: 'a' },
      newMessage('m5', 5),
      { type: 'reaction_added', channelId: 'c1', messageId: 'm5', emoji: '🎉', actorId: 'u1' },
    ],
  ],
  [
    'thread replies delivered twice, counters, channels',
    [
      newMessage('r1', 4, { parentId: 'a' }),
      { type: 'unread_update', channelId: 'c2', count: 5, mentions: 1, lastMessage: { at: at(7), preview: 'p', senderName: 'Eve' } },
      newMessage('r1', 4, { parentId: 'a' }),
      { type: 'read_state_update', channelId: 'c2', count: 0, lastReadAt: at(8) },
      { type: 'channel_added', channel: channel({ id: 'c9' }), unreadCount: 2 },
      { type: 'channel_removed', channelId: 'c3' },
      { type: 'member_joined' },
      newMessage('m7', 7, { attachments: [{ id: 'f', name: 'f', url: '/f', contentType: 'text/plain' }] }),
      { type: 'unread_update', channelId: 'c2', count: 1, muted: true },
      { type: 'typing', userId: 'u2', userName: 'Bob' },
    ],
  ],
];

describe('a batch of events', () => {
  it.each(BURSTS)('ends in the same state as the events one by one: %s', (_name, events) => {
    const single = world();
    events.forEach(single.dispatch);
    const batched = world();
    batched.batch(() => events.forEach(batched.dispatch));

    const data = (s: AppState) => {
      const { messages, channels, unreadCounts, mentionCounts, readCursors, attachmentsVersion, membersVersion } = s;
      return { messages, channels, unreadCounts, mentionCounts, readCursors, attachmentsVersion, membersVersion };
    };
    expect(data(batched.app.getState())).toEqual(data(single.app.getState()));
    expect(batched.presence.getState().typingUsers).toEqual(single.presence.getState().typingUsers);
    const ids = batched.app.getState().messages.c1.map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each(BURSTS)('never writes into published objects: %s', (_name, events) => {
    const w = world();
    freezeState(w.app.getState());
    w.batch(() => events.forEach(w.dispatch));
    // And once more on top of the state the first batch published.
    freezeState(w.app.getState());
    w.batch(() => events.forEach(w.dispatch));
  });

  it('notifies once, with the new and the previous state, and keeps untouched entries', () => {
    const w = world();
    const before = w.app.getState();
    const listener = vi.fn();
    w.app.subscribe(listener);
    w.batch(() => BURSTS[2][1].forEach(w.dispatch));
    const after = w.app.getState();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith(after, before);
    expect(after.messages.c1).not.toBe(before.messages.c1);
    expect(after.messages.c2).toBe(before.messages.c2);
    expect(after.unreadCounts).toBe(before.unreadCounts);
    // Messages no event touched are the same objects.
    expect(after.messages.c1.find((m) => m.id === 'temp-1')).toBe(before.messages.c1.find((m) => m.id === 'temp-1'));
    expect(after.channels.find((c) => c.id === 'c2')).toBe(before.channels.find((c) => c.id === 'c2'));
  });

  it('inside the batch, reads see the earlier changes; the store publishes nothing until the end', () => {
    const w = world();
    const published = w.app.getState();
    const listener = vi.fn();
    w.app.subscribe(listener);
    w.batch(() => {
      w.dispatch(newMessage('m5', 5));
      expect(w.app.getState().messages.c1.map((m) => m.id)).toContain('m5');
      w.dispatch({ type: 'reaction_added', channelId: 'c1', messageId: 'm5', emoji: '🎉', actorId: 'u1' });
      expect(listener).not.toHaveBeenCalled();
      expect(published.messages.c1.map((m) => m.id)).toEqual(['a', 'b', 'temp-1']);
    });
    expect(w.app.getState().messages.c1.find((m) => m.id === 'm5')?.reactions).toEqual([{ emoji: '🎉', count: 1, actorIds: ['u1'] }]);
  });

  it('a batch that changes nothing notifies nobody; a nested batch joins the open one', () => {
    const w = world();
    const before = w.app.getState();
    const listener = vi.fn();
    w.app.subscribe(listener);
    w.batch(() => {
      w.app.getState().addMessage('c1', message({ id: 'a' }));
      w.app.getState().setUnreadCount('c2', 4);
    });
    expect(w.app.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();

    w.batch(() => {
      w.dispatch(newMessage('m5', 5));
      w.batch(() => w.dispatch(newMessage('m6', 6)));
      expect(listener).not.toHaveBeenCalled();
    });
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('a batch that throws halfway publishes what came before the throw, and the error goes on', () => {
    const w = world();
    const before = w.app.getState();
    const listener = vi.fn();
    w.app.subscribe(listener);
    expect(() =>
      w.batch(() => {
        w.dispatch(newMessage('m5', 5));
        w.dispatch({ type: 'unread_update', channelId: 'c2', count: 7 });
        throw new Error('boom');
      }),
    ).toThrow('boom');
    const after = w.app.getState();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith(after, before);
    expect(after.messages.c1.map((m) => m.id)).toEqual(['a', 'b', 'm5', 'temp-1']);
    expect(after.unreadCounts.c2).toBe(7);
    // The batch is closed: the next operation copies again and leaves the published state alone.
    freezeState(after);
    w.app.getState().addMessage('c1', message({ id: 'm6', createdAt: at(6) }));
    expect(after.messages.c1.map((m) => m.id)).toEqual(['a', 'b', 'm5', 'temp-1']);
    expect(w.app.getState().messages.c1.map((m) => m.id)).toEqual(['a', 'b', 'm5', 'm6', 'temp-1']);
  });

  it('store operations given a list never change that list later', () => {
    const w = world();
    const given = [message({ id: 'g1', createdAt: at(1) })];
    Object.freeze(given);
    w.batch(() => {
      w.app.getState().setMessages('c3', given);
      w.app.getState().addMessage('c3', message({ id: 'g2', createdAt: at(2) }));
      w.app.getState().updateMessage('c3', 'g1', { content: 'edited' });
    });
    expect(given.map((m) => m.id)).toEqual(['g1']);
    expect(w.app.getState().messages.c3.map((m) => [m.id, m.content])).toEqual([
      ['g1', 'edited'],
      ['g2', 'text of g2'],
    ]);
  });
});
