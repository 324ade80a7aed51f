import { describe, expect, it } from 'vitest';
import type { Message } from '../api/types';
import { createAppStore } from '../state/appStore';
import { createPresenceStore } from './presenceStore';
import { dispatchChannelEvent } from './dispatcher';
import { MessageVersions } from './messageVersions';
import { mergeSnapshot } from './snapshotMerge';
import { message, STREAM_OPTIONS } from './testing/fixtures';

describe('merging a page without versions (no live stream)', () => {
  const server = [
    message({ id: 'm1', createdAt: '2026-01-01T10:00:00.000Z' }),
    message({ id: 'm3', createdAt: '2026-01-01T10:03:00.000Z', clientId: 'k-sent' }),
  ];
  const failed = message({ id: 'temp-2', createdAt: '2026-01-01T10:02:00.000Z', clientId: 'k-failed', sendStatus: 'failed' });
  const answered = message({ id: 'temp-3', createdAt: '2026-01-01T10:03:00.000Z', clientId: 'k-sent', sendStatus: 'pending' });
  const confirmedOlder = message({ id: 'm0', createdAt: '2026-01-01T09:00:00.000Z' });
  const confirmedLater = message({ id: 'm4', createdAt: '2026-01-01T10:04:00.000Z' });

  it.each<[string, Message[] | undefined, string[]]>([
    ['a failed send absent from the page stays, in time order', [failed], ['m1', 'temp-2', 'm3']],
    ['a send the page already holds goes', [answered], ['m1', 'm3']],
    ['older confirmed messages are dropped with the old list', [confirmedOlder], ['m1', 'm3']],
    ['a message newer than the page stays', [confirmedLater], ['m1', 'm3', 'm4']],
    ['no local list', undefined, ['m1', 'm3']],
  ])('%s', (_name, local, ids) => {
    expect(mergeSnapshot(server, local).map((m) => m.id)).toEqual(ids);
  });
});

/** The open channel's list with its versions, fed by sequenced events as the stream does. */
function openChannel(initial: Message[], seq: number) {
  const app = createAppStore();
  const presence = createPresenceStore();
  const versions = new MessageVersions();
  app.getState().setMessages('c1', mergeSnapshot(initial, undefined, { seq, versions }));
  return {
    live: (event: Record<string, unknown>) =>
      dispatchChannelEvent(app.getState(), presence.getState(), event, null, { ...STREAM_OPTIONS, versions }),
    snapshot: (messages: Message[], at: number) =>
      app.getState().setMessages('c1', mergeSnapshot(messages, app.getState().messages.c1, { seq: at, versions })),
    list: () => app.getState().messages.c1,
    get: (id: string) => app.getState().messages.c1.find((m) => m.id === id)!,
  };
}

const m1 = message({ id: 'm1', content: 'v0', reactions: [{ emoji: '👍', count: 1, actorIds: ['u2'] }] });
const edit = (seq: number, content: string) => ({ type: 'message_updated', seq, message: { id: 'm1', channelId: 'c1', content } });
const react = (seq: number, type: string, emoji: string, actorId: string) => ({ type, seq, channelId: 'c1', messageId: 'm1', emoji, actorId });

describe('merging a snapshot into the open channel', () => {
  it.each<[string, Record<string, unknown>[], Message, number, (c: ReturnType<typeof openChannel>) => void]>([
    [
      'a live edit newer than the snapshot stays; its other fields come from the snapshot',
      [edit(12, 'live edit')],
      { ...m1, content: 'v1', pinned: true },
      11,
      (c) => expect(c.get('m1')).toMatchObject({ content: 'live edit', pinned: true }),
    ],
    [
      'a snapshot newer than the live edit wins',
      [edit(12, 'live edit')],
      { ...m1, content: 'v13' },
      13,
      (c) => expect(c.get('m1').content).toBe('v13'),
    ],
    [
      'a live reaction newer than the snapshot is put back on its list',
      [react(12, 'reaction_added', '🎉', 'u3')],
      { ...m1, reactions: [{ emoji: '👍', count: 2, actorIds: ['u2', 'u4'] }] },
      11,
      (c) =>
        expect(c.get('m1').reactions).toEqual([
          { emoji: '👍', count: 2, actorIds: ['u2', 'u4'] },
          { emoji: '🎉', count: 1, actorIds: ['u3'] },
        ]),
    ],
    [
      'a live removal newer than the snapshot stays removed',
      [react(12, 'reaction_removed', '👍', 'u2')],
      m1,
      11,
      (c) => expect(c.get('m1').reactions).toEqual([]),
    ],
    [
      'a live deletion newer than the snapshot stays',
      [{ type: 'message_deleted', seq: 12, channelId: 'c1', messageId: 'm1' }],
      { ...m1, content: 'v1' },
      11,
      (c) => expect(c.get('m1')).toMatchObject({ content: '[deleted]' }),
    ],
    [
      'a message created live after the snapshot stays, even when older in time than its newest',
      [{ type: 'new_message', seq: 12, message: message({ id: 'm2', createdAt: '2026-01-01T09:00:00.000Z' }) }],
      { ...m1, createdAt: '2026-01-01T10:00:00.000Z' },
      11,
      (c) => expect(c.list().map((m) => m.id)).toEqual(['m2', 'm1']),
    ],
  ])('%s', (_name, events, record, at, check) => {
    const c = openChannel([m1], 10);
    events.forEach(c.live);
    c.snapshot([record], at);
    check(c);
  });

  it('a replayed reply already included in a newer reply count does not raise it', () => {
    const c = openChannel([{ ...m1, threadRepliesCount: 0 }], 10);
    const reply = (seq: number, id: string) => ({ type: 'new_message', seq, message: message({ id, parentId: 'm1' }) });
    const count = (seq: number, n: number) => ({ type: 'message_updated', seq, message: { id: 'm1', channelId: 'c1', threadRepliesCount: n } });
    // r1 and its count were missed; r2 and its count arrive live, then the replay brings all four.
    for (const e of [reply(13, 'r2'), count(14, 2), reply(11, 'r1'), count(12, 1), reply(13, 'r2'), count(14, 2)]) c.live(e);
    expect(c.get('m1').threadRepliesCount).toBe(2);
  });

  it('an older snapshot arriving after a newer one reverts nothing', () => {
    const c = openChannel([m1], 10);
    c.snapshot([{ ...m1, content: 'v15', reactions: [] }], 15);
    c.snapshot([{ ...m1, content: 'v12' }, message({ id: 'gone-later', createdAt: '2026-01-01T09:00:00.000Z' })], 12);
    expect(c.get('m1')).toMatchObject({ content: 'v15', reactions: [] });
  });

  it('events the snapshot already holds change nothing when replayed on top of it', () => {
    const c = openChannel([m1], 10);
    c.live(edit(11, 'v11'));
    c.live(react(12, 'reaction_removed', '👍', 'u2'));
    c.snapshot([{ ...m1, content: 'v13', reactions: [{ emoji: '👍', count: 1, actorIds: ['u9'] }] }], 13);
    for (const e of [edit(11, 'v11'), react(12, 'reaction_removed', '👍', 'u2'), react(9, 'reaction_added', '👍', 'u2')]) c.live(e);
    expect(c.get('m1')).toMatchObject({ content: 'v13', reactions: [{ emoji: '👍', count: 1, actorIds: ['u9'] }] });
  });
});

describe('a snapshot that changes nothing keeps what is drawn', () => {
  const kept = [
    message({ id: 'm1', createdAt: '2026-01-01T10:00:00.000Z', reactions: [{ emoji: '👍', count: 1, actorIds: ['u2'] }] }),
    message({ id: 'm2', createdAt: '2026-01-01T10:01:00.000Z', content: 'avant' }),
  ];
  // Fresh copies, as a new answer from the server brings them.
  const copies = () => kept.map((m) => structuredClone(m));

  it.each<[string, (snapshot: Message[]) => Message[], { list: boolean; m1: boolean; m2: boolean }]>([
    ['the same messages: the local list itself', (s) => s, { list: true, m1: true, m2: true }],
    ['one edited: only that one is new', (s) => [s[0], { ...s[1], content: 'après' }], { list: false, m1: true, m2: false }],
    ['a reaction added: only that one is new', (s) => [{ ...s[0], reactions: [{ emoji: '👍', count: 2, actorIds: ['u2', 'u3'] }] }, s[1]], { list: false, m1: false, m2: true }],
    ['a message more: the others kept', (s) => [...s, message({ id: 'm3', createdAt: '2026-01-01T10:02:00.000Z' })], { list: false, m1: true, m2: true }],
  ])('%s', (_name, change, same) => {
    for (const fresh of [undefined, { seq: 5, versions: new MessageVersions() }]) {
      const merged = mergeSnapshot(change(copies()), kept, fresh);
      expect(merged === kept).toBe(same.list);
      expect(merged.find((m) => m.id === 'm1') === kept[0]).toBe(same.m1);
      expect(merged.find((m) => m.id === 'm2') === kept[1]).toBe(same.m2);
      expect(merged.map((m) => m.content)).toEqual(change(copies()).map((m) => m.content));
    }
  });
});
