import { describe, expect, it, vi } from 'vitest';
import { channel, message } from '../realtime/testing/fixtures';
import { createAppStore } from './appStore';
import { createProjectActivityStore } from './projectActivityStore';

const at = (minute: number) => `2026-01-01T10:${String(minute).padStart(2, '0')}:00.000Z`;

function storeWith(...minutes: number[]) {
  const store = createAppStore();
  store.getState().setMessages(
    'c1',
    minutes.map((m, i) => message({ id: `m${i}`, createdAt: at(m) })),
  );
  return store;
}

const ids = (store: ReturnType<typeof createAppStore>, channelId = 'c1') =>
  (store.getState().messages[channelId] ?? []).map((m) => m.id);

describe('addMessage', () => {
  it.each([
    ['newer than all goes last', [1, 2, 3], 9, ['m0', 'm1', 'm2', 'new']],
    ['older than all goes first', [1, 2, 3], 0, ['new', 'm0', 'm1', 'm2']],
    ['same time as the last goes after it', [1, 2, 3], 3, ['m0', 'm1', 'm2', 'new']],
    ['between goes between', [1, 5], 3, ['m0', 'new', 'm1']],
    ['equal to a middle one goes after it', [1, 3, 5], 3, ['m0', 'm1', 'new', 'm2']],
    ['into an empty channel', [], 3, ['new']],
  ])('%s', (_name, minutes, minute, expected) => {
    const store = storeWith(...minutes);
    store.getState().addMessage('c1', message({ id: 'new', createdAt: at(minute) }));
    expect(ids(store)).toEqual(expected);
  });

  it('an unparsable time goes last', () => {
    const store = storeWith(1, 2);
    store.getState().addMessage('c1', message({ id: 'new', createdAt: 'not a time' }));
    expect(ids(store)).toEqual(['m0', 'm1', 'new']);
  });

  it('replaces the placeholder of the same clientId', () => {
    const store = storeWith(1);
    store.getState().addMessage('c1', message({ id: 'temp-1', clientId: 'k', sendStatus: 'pending', createdAt: at(5) }));
    store.getState().addMessage('c1', message({ id: 'srv', clientId: 'k', createdAt: at(4) }));
    expect(ids(store)).toEqual(['m0', 'srv']);
  });

  it('an id already held changes nothing, not even the placeholder', () => {
    const store = storeWith(1);
    store.getState().addMessage('c1', message({ id: 'temp-1', clientId: 'k', createdAt: at(5) }));
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().addMessage('c1', message({ id: 'm0', clientId: 'k' }));
    expect(store.getState()).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps other channels and untouched messages as the same objects', () => {
    const store = storeWith(1, 2);
    store.getState().setMessages('c2', [message({ id: 'x', channelId: 'c2' })]);
    const before = store.getState();
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().addMessage('c1', message({ id: 'new', createdAt: at(9) }));
    const after = store.getState();
    expect(after.messages.c2).toBe(before.messages.c2);
    expect(after.messages.c1[0]).toBe(before.messages.c1[0]);
    expect(after.messages.c1).not.toBe(before.messages.c1);
    expect(listener).toHaveBeenCalledWith(after, before);
  });
});

describe('message operations', () => {
  it('removeMessage soft-deletes and keeps the rest', () => {
    vi.useFakeTimers({ now: new Date('2026-03-01T00:00:00.000Z') });
    try {
      const store = createAppStore();
      const reactions = [{ emoji: '👍', count: 1, actorIds: ['u'] }];
      store.getState().setMessages('c1', [message({ id: 'm', reactions })]);
      store.getState().removeMessage('c1', 'm');
      expect(store.getState().messages.c1[0]).toMatchObject({
        content: '[deleted]',
        deletedAt: '2026-03-01T00:00:00.000Z',
        senderName: 'Bob',
        reactions,
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each(['removeMessage', 'updateMessage'] as const)('%s on a channel never loaded changes nothing', (op) => {
    const store = createAppStore();
    const before = store.getState();
    if (op === 'removeMessage') store.getState().removeMessage('c9', 'm');
    else store.getState().updateMessage('c9', 'm', { pinned: true });
    expect(store.getState()).toBe(before);
  });

  it('prependMessages adds only the new messages, in front, in the given order', () => {
    const store = storeWith(5, 6);
    store.getState().prependMessages('c1', [message({ id: 'a' }), message({ id: 'm0' }), message({ id: 'b' })]);
    expect(ids(store)).toEqual(['a', 'b', 'm0', 'm1']);
  });

  it('addThreadReply appends only to a loaded thread and only once', () => {
    const store = createAppStore();
    store.getState().addThreadReply('root', message({ id: 'r1' }));
    expect(store.getState().threadReplies).toEqual({});
    store.getState().setThreadReplies('root', []);
    store.getState().addThreadReply('root', message({ id: 'r1' }));
    store.getState().addThreadReply('root', message({ id: 'r1' }));
    expect(store.getState().threadReplies.root.map((m) => m.id)).toEqual(['r1']);
  });
});

describe('channels and counters', () => {
  it('setChannels keeps last-message fields the answer lacks and drops unlisted channels', () => {
    const store = createAppStore();
    store.getState().setChannels([
      channel({ id: 'a', lastMessagePreview: 'live', lastMessageAt: 't2', lastMessageSenderName: 'Eve' }),
      channel({ id: 'b' }),
    ]);
    store.getState().setChannels([channel({ id: 'a', lastMessagePreview: null, lastMessageAt: 't3' }), channel({ id: 'c' })]);
    expect(store.getState().channels.map((c) => c.id)).toEqual(['a', 'c']);
    expect(store.getState().channels[0]).toMatchObject({
      lastMessagePreview: 'live',
      lastMessageAt: 't3',
      lastMessageSenderName: 'Eve',
    });
  });

  it('updateChannel touches only that channel; addChannel puts first; removeChannel keeps messages', () => {
    const store = createAppStore();
    store.getState().setChannels([channel({ id: 'a' }), channel({ id: 'b' })]);
    store.getState().setMessages('a', [message({ id: 'm', channelId: 'a' })]);
    const b = store.getState().channels[1];
    store.getState().updateChannel('a', { name: 'renamed' });
    expect(store.getState().channels[0].name).toBe('renamed');
    expect(store.getState().channels[1]).toBe(b);
    store.getState().addChannel(channel({ id: 'z' }));
    store.getState().removeChannel('a');
    expect(store.getState().channels.map((c) => c.id)).toEqual(['z', 'b']);
    expect(store.getState().messages.a).toHaveLength(1);
  });

  it('clearUnreadCount makes both counters read 0; totals add unread counts only', () => {
    const store = createAppStore();
    expect(store.getState().totalUnreadCount()).toBe(0);
    store.getState().setUnreadCount('a', 3);
    store.getState().setUnreadCount('b', 4);
    store.getState().setMentionCount('a', 2);
    expect(store.getState().totalUnreadCount()).toBe(7);
    store.getState().clearUnreadCount('a');
    expect(store.getState().unreadCounts.a ?? 0).toBe(0);
    expect(store.getState().mentionCounts.a ?? 0).toBe(0);
    expect(store.getState().totalUnreadCount()).toBe(4);
  });

  it('bumps versions from 0', () => {
    const store = createAppStore();
    store.getState().bumpAttachmentsVersion('a');
    store.getState().bumpAttachmentsVersion('a');
    store.getState().bumpMembersVersion('b');
    expect(store.getState().attachmentsVersion).toEqual({ a: 2 });
    expect(store.getState().membersVersion).toEqual({ b: 1 });
  });
});

describe('drafts', () => {
  it('loads non-empty drafts from local storage only', () => {
    localStorage.clear();
    localStorage.setItem('velnix_draft_c1', 'hello');
    localStorage.setItem('velnix_draft_c2_root', 'reply');
    localStorage.setItem('velnix_draft_c3', '');
    localStorage.setItem('velnix_tokens', 'x');
    const store = createAppStore();
    store.getState().setDraft('velnix_draft_old', 'gone');
    store.getState().loadDraftsFromStorage();
    expect(store.getState().drafts).toEqual({ velnix_draft_c1: 'hello', velnix_draft_c2_root: 'reply' });
    store.getState().removeDraft('velnix_draft_c1');
    expect(Object.keys(store.getState().drafts)).toEqual(['velnix_draft_c2_root']);
    localStorage.clear();
  });
});

describe('reset and reply bookkeeping', () => {
  it('reset empties the model and forgets counted replies', () => {
    const store = storeWith(1);
    store.getState().setUnreadCount('c1', 2);
    expect(store.getState().noteCountedReply('c1', 'root', 'r')).toBe(true);
    expect(store.getState().noteCountedReply('c1', 'root', 'r')).toBe(false);
    store.getState().reset();
    expect(store.getState().messages).toEqual({});
    expect(store.getState().unreadCounts).toEqual({});
    expect(store.getState().noteCountedReply('c1', 'root', 'r')).toBe(true);
  });
});

describe('releaseChannel', () => {
  it.each([
    ['keeps the latest messages of a long list', 5, [], ['m2', 'm3', 'm4']],
    ['keeps a list no longer than asked as it is', 3, [], ['m0', 'm1', 'm2']],
    ['keeps an older send still pending', 5, [{ at: 0, id: 'temp-1', sendStatus: 'pending' as const }], ['temp-1', 'm2', 'm3', 'm4']],
    ['keeps an older failed send', 5, [{ at: 0, id: 'f1', sendStatus: 'failed' as const }], ['f1', 'm2', 'm3', 'm4']],
  ])('%s', (_name, count, sends, expected) => {
    const store = storeWith(...Array.from({ length: count }, (_, i) => i + 1));
    for (const send of sends) store.getState().addMessage('c1', message({ id: send.id, createdAt: at(send.at), sendStatus: send.sendStatus }));
    store.getState().setMessages('c2', [message({ id: 'x', channelId: 'c2' })]);
    const other = store.getState().messages.c2;
    store.getState().releaseChannel('c1', 3);
    expect(ids(store)).toEqual(expected);
    expect(store.getState().messages.c2).toBe(other);
  });

  it('leaves a short list as the same object', () => {
    const store = storeWith(1, 2);
    const before = store.getState();
    store.getState().releaseChannel('c1', 3);
    expect(store.getState()).toBe(before);
  });

  it('forgets the counted replies of that channel only', () => {
    const store = storeWith(1);
    store.getState().noteCountedReply('c1', 'root', 'r');
    store.getState().noteCountedReply('c2', 'root2', 'r2');
    store.getState().releaseChannel('c1', 50);
    expect(store.getState().noteCountedReply('c1', 'root', 'r')).toBe(true);
    expect(store.getState().noteCountedReply('c2', 'root2', 'r2')).toBe(false);
  });
});

describe('project activity store', () => {
  it('sets, toggles and clears a channel project with its tickets', () => {
    const store = createProjectActivityStore();
    const ticket = { id: 't', title: 'T', status: 'todo', assigneeType: 'human' };
    store.getState().setActivity('c1', { id: 'p1', label: 'P', status: 'running', progress: { done: 0, total: 1 } }, [ticket]);
    store.getState().setActivity('c2', { id: 'p2', label: 'Q', status: 'running', progress: { done: 0, total: 1 } }, []);
    store.getState().toggleExpanded('c1');
    expect(store.getState().expandedChannels.c1).toBe(true);
    store.getState().clearActivityOf('c1', 'other');
    expect(store.getState().projects.c1?.id).toBe('p1');
    store.getState().clearActivity('c1');
    expect(store.getState().projects).toEqual({ c2: expect.objectContaining({ id: 'p2' }) });
    expect(store.getState().tickets).toEqual({ p2: [] });
    expect(store.getState().expandedChannels).toEqual({});
    const before = store.getState();
    store.getState().clearActivity('c1');
    expect(store.getState()).toBe(before);
  });
});
