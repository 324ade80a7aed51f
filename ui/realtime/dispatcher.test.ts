import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../state/appStore';
import { createProjectActivityStore } from '../state/projectActivityStore';
import { dispatchChannelEvent, type DispatchOptions } from './dispatcher';
import { createFetchOnce } from './fetchOnce';
import { MessageVersions } from './messageVersions';
import { createPresenceStore } from './presenceStore';
import { messagePreviewText } from './preview';
import { channel, message, STREAM_OPTIONS } from './testing/fixtures';

const STREAM = STREAM_OPTIONS;
const PRESENCE: DispatchOptions = {};

function world() {
  const app = createAppStore();
  const presence = createPresenceStore();
  const projects = createProjectActivityStore();
  app.getState().setChannels([
    channel({ id: 'c1', notificationPreference: 'mentions_only', lastMessagePreview: 'old' }),
    channel({ id: 'c2' }),
  ]);
  app.getState().setMessages('c1', [
    message({ id: 'root', threadRepliesCount: 2, reactions: [{ emoji: '👍', count: 1, actorIds: ['u2'] }] }),
    message({ id: 'm2', createdAt: '2026-01-01T11:00:00.000Z' }),
  ]);
  app.getState().setReadCursor('c1', '2026-01-01T12:00:00.000Z');
  const dispatch = (event: unknown, options: DispatchOptions = STREAM) =>
    dispatchChannelEvent(app.getState(), presence.getState(), event, options === STREAM ? projects.getState() : null, options);
  return { app, presence, projects, dispatch };
}

const get = (w: ReturnType<typeof world>, id: string, channelId = 'c1') =>
  w.app.getState().messages[channelId]?.find((m) => m.id === id);
const ids = (w: ReturnType<typeof world>, channelId = 'c1') => (w.app.getState().messages[channelId] ?? []).map((m) => m.id);

afterEach(() => {
  vi.useRealTimers();
});

describe('dispatcher: store effect of each event', () => {
  const cases: {
    name: string;
    event: unknown;
    options?: DispatchOptions;
    check: (w: ReturnType<typeof world>) => void;
  }[] = [
    {
      name: 'new_message adds the message and updates the preview',
      event: { type: 'new_message', seq: 3, message: message({ id: 'm3', content: 'Hi **@[Ann](ab-12)**', createdAt: '2026-01-01T12:00:00.000Z' }) },
      check: (w) => {
        expect(ids(w)).toEqual(['root', 'm2', 'm3']);
        expect(w.app.getState().channels[0]).toMatchObject({
          lastMessagePreview: 'Hi Ann',
          lastMessageAt: '2026-01-01T12:00:00.000Z',
          lastMessageSenderName: 'Bob',
        });
      },
    },
    {
      name: 'new_message from an agent registers it',
      event: { type: 'new_message', message: message({ id: 'm3', senderId: 'agent-1', senderType: 'Agents::Agent' }) },
      check: (w) => expect(w.presence.getState().agentUserIds).toEqual({ 'agent-1': true }),
    },
    {
      name: 'new_message for another user is dropped on the stream',
      event: { type: 'new_message', message: message({ id: 'm3', metadata: { visible_to: 'someone' } }) },
      check: (w) => {
        expect(ids(w)).toEqual(['root', 'm2']);
        expect(w.app.getState().channels[0].lastMessagePreview).toBe('old');
      },
    },
    {
      name: 'new_message for another user is applied on the presence channel',
      event: { type: 'new_message', message: message({ id: 'm3', createdAt: '2026-01-01T12:00:00.000Z', metadata: { visibleTo: 'someone' } }) },
      options: PRESENCE,
      check: (w) => expect(ids(w)).toEqual(['root', 'm2', 'm3']),
    },
    {
      name: 'new_message for me is applied on the stream',
      event: { type: 'new_message', message: message({ id: 'm3', createdAt: '2026-01-01T12:00:00.000Z', metadata: { visibleTo: 'me' } }) },
      check: (w) => expect(ids(w)).toEqual(['root', 'm2', 'm3']),
    },
    {
      name: 'a thread reply on the stream raises the root count, stays out of the list, leaves the preview',
      event: { type: 'new_message', message: message({ id: 'r1', parentId: 'root' }) },
      check: (w) => {
        expect(get(w, 'root')?.threadRepliesCount).toBe(3);
        expect(ids(w)).toEqual(['root', 'm2']);
        expect(w.app.getState().channels[0].lastMessagePreview).toBe('old');
      },
    },
    {
      name: 'a thread reply on the presence channel goes into the list',
      event: { type: 'new_message', message: message({ id: 'r1', parentId: 'root', createdAt: '2026-01-01T12:00:00.000Z' }) },
      options: PRESENCE,
      check: (w) => {
        expect(ids(w)).toEqual(['root', 'm2', 'r1']);
        expect(get(w, 'root')?.threadRepliesCount).toBe(2);
      },
    },
    {
      name: 'new_message with attachments bumps the attachments version',
      event: {
        type: 'new_message',
        message: message({ id: 'm3', attachments: [{ id: 'a', name: 'f', url: '/f', contentType: 'text/plain' }] }),
      },
      check: (w) => expect(w.app.getState().attachmentsVersion).toEqual({ c1: 1 }),
    },
    {
      name: 'message_updated merges every key',
      event: { type: 'message_updated', message: { id: 'm2', channelId: 'c1', content: 'edited', editedAt: 'x' } },
      check: (w) => expect(get(w, 'm2')).toMatchObject({ content: 'edited', editedAt: 'x', senderName: 'Bob' }),
    },
    {
      name: 'message_deleted soft-deletes',
      event: { type: 'message_deleted', channelId: 'c1', messageId: 'm2' },
      check: (w) => expect(get(w, 'm2')).toMatchObject({ content: '[deleted]', senderName: 'Bob' }),
    },
    {
      name: 'reaction_added from a new actor',
      event: { type: 'reaction_added', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u3' },
      check: (w) => expect(get(w, 'root')?.reactions).toEqual([{ emoji: '👍', count: 2, actorIds: ['u2', 'u3'] }]),
    },
    {
      name: 'reaction_added from an actor already listed changes nothing',
      event: { type: 'reaction_added', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u2' },
      check: (w) => expect(get(w, 'root')?.reactions).toEqual([{ emoji: '👍', count: 1, actorIds: ['u2'] }]),
    },
    {
      name: 'reaction_added with a new emoji appends it',
      event: { type: 'reaction_added', channelId: 'c1', messageId: 'root', emoji: '🎉', actorId: 'u3' },
      check: (w) => expect(get(w, 'root')?.reactions.map((r) => r.emoji)).toEqual(['👍', '🎉']),
    },
    {
      name: 'reaction_removed bringing the count to 0 removes the reaction',
      event: { type: 'reaction_removed', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u2' },
      check: (w) => expect(get(w, 'root')?.reactions).toEqual([]),
    },
    {
      name: 'reaction_removed from an actor not listed changes nothing',
      event: { type: 'reaction_removed', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u9' },
      check: (w) => expect(get(w, 'root')?.reactions).toEqual([{ emoji: '👍', count: 1, actorIds: ['u2'] }]),
    },
    {
      name: 'reactions are not applied when the option is off',
      event: { type: 'reaction_added', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u3' },
      options: { ...STREAM, applyReactions: false },
      check: (w) => expect(get(w, 'root')?.reactions[0].count).toBe(1),
    },
    {
      name: 'message_pinned sets pinned',
      event: { type: 'message_pinned', channelId: 'c1', messageId: 'm2' },
      check: (w) => expect(get(w, 'm2')?.pinned).toBe(true),
    },
    {
      name: 'typing without channelId uses the stream channel',
      event: { type: 'typing', userId: 'u2', userName: 'Bob', status: 'thinking' },
      check: (w) => expect(w.presence.getState().typingUsers.c1).toMatchObject([{ userId: 'u2', kind: 'typing', status: 'thinking' }]),
    },
    {
      name: 'typing with no channel known is ignored',
      event: { type: 'typing', userId: 'u2', userName: 'Bob' },
      options: PRESENCE,
      check: (w) => expect(w.presence.getState().typingUsers).toEqual({}),
    },
    {
      name: 'agent_activity adds an entry with label, mission and run',
      event: { type: 'agent_activity', agentId: 'a1', agentName: 'Ada', status: 'working', note: 'Recherche', runId: 'r9' },
      check: (w) =>
        expect(w.presence.getState().typingUsers.c1).toMatchObject([
          { userId: 'a1', userName: 'Ada', kind: 'agent_activity', label: 'Recherche', runId: 'r9' },
        ]),
    },
    {
      name: 'presence_update: online, away, other',
      event: [
        { type: 'presence_update', userId: 'u2', status: 'online' },
        { type: 'presence_update', userId: 'u3', status: 'online' },
        { type: 'presence_update', userId: 'u3', status: 'away' },
        { type: 'presence_update', userId: 'u4', status: 'online' },
        { type: 'presence_update', userId: 'u4', status: 'busy' },
      ],
      options: PRESENCE,
      check: (w) => {
        const status = w.presence.getState().getPresenceStatus;
        expect([status('u2'), status('u3'), status('u4')]).toEqual(['online', 'away', 'offline']);
      },
    },
    {
      name: 'status_update with something sets the custom status',
      event: { type: 'status_update', userId: 'u2', emoji: '🌴', text: '' },
      options: PRESENCE,
      check: (w) => expect(w.presence.getState().customStatuses).toEqual({ u2: { emoji: '🌴', text: '' } }),
    },
    {
      name: 'status_update with nothing clears the custom status',
      event: [
        { type: 'status_update', userId: 'u2', emoji: '🌴', text: 'vacances' },
        { type: 'status_update', userId: 'u3', emoji: '☕', text: 'pause' },
        { type: 'status_update', userId: 'u2', emoji: '', text: null },
      ],
      options: PRESENCE,
      check: (w) => expect(w.presence.getState().customStatuses).toEqual({ u3: { emoji: '☕', text: 'pause' } }),
    },
    {
      name: 'unread_update sets counters and the preview',
      event: {
        type: 'unread_update',
        channelId: 'c2',
        count: 4,
        mentions: 1,
        lastMessage: { at: '2026-02-01T00:00:00.000Z', preview: 'hey', senderName: 'Eve' },
      },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().unreadCounts.c2).toBe(4);
        expect(w.app.getState().mentionCounts.c2).toBe(1);
        expect(w.app.getState().channels[1]).toMatchObject({ lastMessagePreview: 'hey', lastMessageSenderName: 'Eve' });
      },
    },
    {
      name: 'unread_update older than the read cursor leaves counters but updates preview and mute',
      event: {
        type: 'unread_update',
        channelId: 'c1',
        count: 9,
        lastReadAt: '2026-01-01T11:00:00.000Z',
        lastMessage: { at: 'z', preview: 'new', senderName: 'Eve' },
        muted: true,
      },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().unreadCounts.c1).toBeUndefined();
        expect(w.app.getState().channels[0]).toMatchObject({ lastMessagePreview: 'new', notificationPreference: 'muted' });
      },
    },
    {
      name: 'unread_update muted false leaves mentions_only; after muted true it sets all_messages',
      event: [
        { type: 'unread_update', channelId: 'c1', count: 0, muted: false },
        { type: 'unread_update', channelId: 'c1', count: 0, muted: true },
        { type: 'unread_update', channelId: 'c1', count: 0, muted: false },
      ],
      options: PRESENCE,
      check: (w) => expect(w.app.getState().channels[0].notificationPreference).toBe('all_messages'),
    },
    {
      name: 'read_state_update sets the cursor and counters',
      event: { type: 'read_state_update', channelId: 'c1', lastReadAt: '2026-01-01T13:00:00.000Z', count: 0, mentions: 0 },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().readCursors.c1).toBe('2026-01-01T13:00:00.000Z');
        expect(w.app.getState().unreadCounts.c1).toBe(0);
      },
    },
    {
      name: 'read_state_update older than the cursor changes nothing',
      event: { type: 'read_state_update', channelId: 'c1', lastReadAt: '2026-01-01T01:00:00.000Z', count: 5 },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().readCursors.c1).toBe('2026-01-01T12:00:00.000Z');
        expect(w.app.getState().unreadCounts.c1).toBeUndefined();
      },
    },
    {
      name: 'channel_added puts a new channel first, sets its unread count and registers a direct agent',
      event: {
        type: 'channel_added',
        channel: channel({ id: 'd1', channelType: 'direct', otherMemberId: 'a7', otherMemberType: 'Agents::Agent' }),
        unreadCount: 2,
      },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().channels.map((c) => c.id)).toEqual(['d1', 'c1', 'c2']);
        expect(w.app.getState().unreadCounts.d1).toBe(2);
        expect(w.presence.getState().agentUserIds.a7).toBe(true);
      },
    },
    {
      name: 'channel_added for a listed channel does not duplicate it',
      event: { type: 'channel_added', channel: channel({ id: 'c2' }) },
      options: PRESENCE,
      check: (w) => expect(w.app.getState().channels.map((c) => c.id)).toEqual(['c1', 'c2']),
    },
    {
      name: 'channel_updated merges fields',
      event: { type: 'channel_updated', channelId: 'c2', channel: { name: 'renamed' } },
      options: PRESENCE,
      check: (w) => expect(w.app.getState().channels[1].name).toBe('renamed'),
    },
    {
      name: 'channel_archived removes the channel but keeps its messages',
      event: { type: 'channel_archived', channelId: 'c1' },
      options: PRESENCE,
      check: (w) => {
        expect(w.app.getState().channels.map((c) => c.id)).toEqual(['c2']);
        expect(ids(w)).toEqual(['root', 'm2']);
      },
    },
    {
      name: 'member_joined bumps the members version of the stream channel',
      event: { type: 'member_joined' },
      check: (w) => expect(w.app.getState().membersVersion).toEqual({ c1: 1 }),
    },
    {
      name: 'member_left on the presence channel does not bump',
      event: { type: 'member_left', channelId: 'c1' },
      options: PRESENCE,
      check: (w) => expect(w.app.getState().membersVersion).toEqual({}),
    },
    {
      name: 'activity_update sets the project and its tickets',
      event: {
        type: 'activity_update',
        activity: { projectId: 'p1', projectLabel: 'Site', projectStatus: 'running', progress: { done: 1, total: 3 } },
      },
      check: (w) => {
        expect(w.projects.getState().projects.c1).toEqual({ id: 'p1', label: 'Site', status: 'running', progress: { done: 1, total: 3 } });
        expect(w.projects.getState().tickets.p1).toEqual([]);
      },
    },
  ];

  it.each(cases)('$name', ({ event, options, check }) => {
    const w = world();
    for (const e of Array.isArray(event) ? event : [event]) w.dispatch(e, options ?? STREAM);
    check(w);
  });

  it.each([
    ['not an object', 'new_message'],
    ['unknown type', { type: 'something_else', channelId: 'c1' }],
    ['prototype key as type', { type: 'constructor' }],
    ['new_message without a message', { type: 'new_message' }],
    ['new_message with a message lacking its channel', { type: 'new_message', message: { id: 'x' } }],
    ['reaction on a message not loaded', { type: 'reaction_added', channelId: 'c1', messageId: 'nope', emoji: '👍', actorId: 'u3' }],
    ['unread_update without a count', { type: 'unread_update', channelId: 'c1' }],
    ['presence_snapshot without users', { type: 'presence_snapshot' }],
  ])('ignores %s', (_name, event) => {
    const w = world();
    const before = { app: w.app.getState(), presence: w.presence.getState() };
    w.dispatch(event);
    expect(w.app.getState()).toBe(before.app);
    expect(w.presence.getState()).toBe(before.presence);
  });
});

describe('dispatcher: repeated delivery', () => {
  it('raises the reply count once, however often the reply arrives', () => {
    const w = world();
    const reply = { type: 'new_message', seq: 5, message: message({ id: 'r1', parentId: 'root' }) };
    for (let i = 0; i < 4; i += 1) w.dispatch(reply);
    w.dispatch({ type: 'new_message', message: message({ id: 'r2', parentId: 'root' }) });
    expect(get(w, 'root')?.threadRepliesCount).toBe(4);
  });

  it('does not count a reply first seen before its root was loaded', () => {
    const w = world();
    w.app.getState().setMessages('c1', []);
    w.dispatch({ type: 'new_message', message: message({ id: 'r1', parentId: 'root' }) });
    // The root loaded from the server already counts r1.
    w.app.getState().setMessages('c1', [message({ id: 'root', threadRepliesCount: 1 })]);
    w.dispatch({ type: 'new_message', message: message({ id: 'r1', parentId: 'root' }) });
    expect(get(w, 'root')?.threadRepliesCount).toBe(1);
  });

  it('every other event applied twice gives the same store', () => {
    const events = [
      { type: 'new_message', message: message({ id: 'm3', createdAt: '2026-01-01T12:00:00.000Z' }) },
      { type: 'message_updated', message: { id: 'm2', channelId: 'c1', content: 'e' } },
      { type: 'reaction_added', channelId: 'c1', messageId: 'root', emoji: '🎉', actorId: 'u3' },
      { type: 'reaction_removed', channelId: 'c1', messageId: 'root', emoji: '👍', actorId: 'u2' },
      { type: 'message_pinned', channelId: 'c1', messageId: 'root' },
    ];
    const once = world();
    const twice = world();
    for (const e of events) once.dispatch(e);
    for (const e of events) {
      twice.dispatch(e);
      twice.dispatch(e);
    }
    expect(twice.app.getState().messages).toEqual(once.app.getState().messages);
  });

  it('a presence snapshot never marks anybody offline nor clears a status', () => {
    const w = world();
    w.presence.getState().setOnline('u2');
    w.presence.getState().setCustomStatus('u2', '🌴', 'vacances');
    w.dispatch(
      { type: 'presence_snapshot', users: [{ userId: 'u2', status: 'offline' }, { userId: 'u3', status: 'away', text: 'lunch' }] },
      PRESENCE,
    );
    expect(w.presence.getState().getPresenceStatus('u2')).toBe('online');
    expect(w.presence.getState().customStatuses).toEqual({
      u2: { emoji: '🌴', text: 'vacances' },
      u3: { emoji: null, text: 'lunch' },
    });
    expect(w.presence.getState().getPresenceStatus('u3')).toBe('away');
  });
});

describe('dispatcher: sequenced events on the open channel', () => {
  const edit = (seq: number, content: string) => ({ type: 'message_updated', seq, message: { id: 'm2', channelId: 'c1', content } });
  const pin = (seq: number, pinned: boolean) => ({ type: pinned ? 'message_pinned' : 'message_unpinned', seq, channelId: 'c1', messageId: 'm2' });
  const react = (seq: number, type: string, actorId: string) => ({ type, seq, channelId: 'c1', messageId: 'root', emoji: '👍', actorId });

  it.each<[string, unknown[], (w: ReturnType<typeof world>) => void]>([
    ['an older edit after a newer one', [edit(12, 'new'), edit(11, 'old')], (w) => expect(get(w, 'm2')?.content).toBe('new')],
    ['an older pin after a newer unpin', [pin(11, true), pin(13, false), pin(11, true)], (w) => expect(get(w, 'm2')?.pinned).toBe(false)],
    [
      'an older edit after the deletion',
      [{ type: 'message_deleted', seq: 12, channelId: 'c1', messageId: 'm2' }, edit(11, 'old')],
      (w) => expect(get(w, 'm2')?.content).toBe('[deleted]'),
    ],
    [
      "an actor's older reaction after its removal",
      [react(12, 'reaction_added', 'u3'), react(13, 'reaction_removed', 'u3'), react(12, 'reaction_added', 'u3')],
      (w) => expect(get(w, 'root')?.reactions).toEqual([{ emoji: '👍', count: 1, actorIds: ['u2'] }]),
    ],
    [
      "another actor's older reaction still counts",
      [react(13, 'reaction_added', 'u3'), react(12, 'reaction_added', 'u4')],
      (w) => expect(get(w, 'root')?.reactions).toEqual([{ emoji: '👍', count: 3, actorIds: ['u2', 'u3', 'u4'] }]),
    ],
    ['an unsequenced edit always applies', [edit(12, 'new'), { type: 'message_updated', message: { id: 'm2', channelId: 'c1', content: 'plain' } }], (w) =>
      expect(get(w, 'm2')?.content).toBe('plain')],
  ])('%s', (_name, events, check) => {
    const w = world();
    const options = { ...STREAM, versions: new MessageVersions() };
    for (const e of events) w.dispatch(e, options);
    check(w);
  });
});

describe('dispatcher: finished projects', () => {
  const update = (projectId: string, status: string) => ({
    type: 'activity_update',
    activity: { projectId, projectLabel: projectId, projectStatus: status, progress: { done: 3, total: 3 } },
  });

  it('shows a done project for 3 s, then removes it', () => {
    vi.useFakeTimers();
    const w = world();
    w.dispatch(update('p1', 'done'));
    vi.advanceTimersByTime(2999);
    expect(w.projects.getState().projects.c1?.id).toBe('p1');
    vi.advanceTimersByTime(1);
    expect(w.projects.getState().projects).toEqual({});
    expect(w.projects.getState().tickets).toEqual({});
  });

  it('does not remove a newer project that took the channel meanwhile', () => {
    vi.useFakeTimers();
    const w = world();
    w.dispatch(update('p1', 'cancelled'));
    vi.advanceTimersByTime(1000);
    w.dispatch(update('p2', 'running'));
    vi.advanceTimersByTime(5000);
    expect(w.projects.getState().projects.c1?.id).toBe('p2');
  });
});

describe('fetch-once for channels missing from the list', () => {
  it('two counters before the first answer cause one request; the channel is added once', async () => {
    const w = world();
    let resolve!: (v: { channel: ReturnType<typeof channel>; messages: []; hasMore: false; eventsSeq: 0 }) => void;
    const show = vi.fn(() => new Promise<never>((r) => (resolve = r as never)));
    const fetchOnce = createFetchOnce({ show, app: w.app, presence: w.presence });
    const options: DispatchOptions = { onMissingChannel: fetchOnce };
    w.dispatch({ type: 'unread_update', channelId: 'c9', count: 1 }, options);
    w.dispatch({ type: 'unread_update', channelId: 'c9', count: 2 }, options);
    w.dispatch({ type: 'unread_update', channelId: 'c8', count: 0 }, options);
    expect(show).toHaveBeenCalledTimes(1);
    resolve({ channel: channel({ id: 'c9' }), messages: [], hasMore: false, eventsSeq: 0 });
    await vi.waitFor(() => expect(w.app.getState().channels.map((c) => c.id)).toEqual(['c9', 'c1', 'c2']));
    expect(w.app.getState().unreadCounts.c9).toBe(2);
  });

  it('fetches again after a failure', async () => {
    const w = world();
    const show = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ channel: channel({ id: 'c9' }) });
    const fetchOnce = createFetchOnce({ show, app: w.app, presence: w.presence });
    fetchOnce('c9');
    await vi.waitFor(() => expect(show).toHaveBeenCalledTimes(1));
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    fetchOnce('c9');
    await vi.waitFor(() => expect(w.app.getState().channels[0].id).toBe('c9'));
    expect(show).toHaveBeenCalledTimes(2);
  });
});

describe('message preview text', () => {
  it.each([
    ['**Bonjour** _à_ `tous`', 'Bonjour à tous'],
    ['Salut @[Ann Lee](0a-1f) et #[général](bb-2) +[Plan.pdf](cc)', 'Salut Ann Lee et général Plan.pdf'],
    ['> cité\n\n  # titre\t~x~', 'cité titre x'],
    ['@[Bad](NOT-HEX)', '@[Bad](NOT-HEX)'],
    [null, ''],
    ['a'.repeat(80), 'a'.repeat(80)],
    ['a'.repeat(81), `${'a'.repeat(79)}…`],
  ])('%j → %j', (content, preview) => {
    expect(messagePreviewText(content)).toBe(preview);
  });
});
