import { describe, expect, it } from 'vitest';
import type { Message } from '../../api/types';
import { buildListRows, dividerPlacement, isGrouped, type ListMessage } from './listRows';
import { dayLabelOf } from './dayLabel';
import {
  atBottomAfterScroll,
  followMessages,
  initialFollowState,
  isAtBottom,
  latestForeignTime,
  mustContinueFollowing,
  rowHold,
  type ListRest,
} from './following';
import { isAgentMessage } from './messageKinds';

// Local wall-clock times, so day boundaries hold in any time zone.
function at(day: number, hour: number, minute: number, second = 0): string {
  return new Date(2026, 0, day, hour, minute, second).toISOString();
}

function msg(id: string, senderId: string, createdAt: string, extra: Partial<ListMessage> = {}): ListMessage {
  return { id, senderId, createdAt, messageType: 'text', content: id, ...extra };
}

function shape(rows: ReturnType<typeof buildListRows>): string[] {
  return rows.map((r) =>
    r.type === 'message' ? `${r.message.id}${r.grouped ? '+' : ''}` : r.type === 'day' ? `[${r.day.getDate()}]` : '--',
  );
}

describe('grouping', () => {
  const base = msg('a', 'u1', at(15, 10, 0));
  it.each([
    ['same sender 4 min 59 s later', msg('b', 'u1', at(15, 10, 4, 59)), true],
    ['same sender exactly 5 min later', msg('b', 'u1', at(15, 10, 5)), false],
    ['same sender earlier (negative difference)', msg('b', 'u1', at(15, 9, 0)), true],
    ['another sender', msg('b', 'u2', at(15, 10, 1)), false],
    ['a system message', msg('b', 'u1', at(15, 10, 1), { messageType: 'system' }), false],
    ['an unreadable time', msg('b', 'u1', 'not a date'), false],
  ])('%s → grouped %s', (_label, next, expected) => {
    expect(isGrouped(base, next)).toBe(expected);
  });

  it('the message after a system message starts a new group', () => {
    const system = msg('s', 'u1', at(15, 10, 0), { messageType: 'system' });
    expect(isGrouped(system, msg('b', 'u1', at(15, 10, 1)))).toBe(false);
  });
});

describe('rows', () => {
  it.each([
    [
      'identical notices from one sender show once',
      [
        msg('s1', 'bot', at(15, 10, 0), { messageType: 'system', content: 'x a rejoint' }),
        msg('s2', 'bot', at(15, 10, 0), { messageType: 'system', content: 'x a rejoint' }),
        msg('s3', 'bot', at(15, 10, 0), { messageType: 'system', content: 'x a rejoint' }),
      ],
      ['[15]', 's1'],
    ],
    [
      'identical notices from two senders show twice',
      [
        msg('s1', 'bot', at(15, 10, 0), { messageType: 'system', content: 'bip' }),
        msg('s2', 'bot2', at(15, 10, 0), { messageType: 'system', content: 'bip' }),
      ],
      ['[15]', 's1', 's2'],
    ],
    [
      'grouping spans midnight while a day separator stands between',
      [msg('a', 'u1', at(15, 23, 58)), msg('b', 'u1', at(16, 0, 1))],
      ['[15]', 'a', '[16]', 'b+'],
    ],
    [
      'a new group after the window and a separator per day',
      [msg('a', 'u1', at(14, 9, 0)), msg('b', 'u1', at(15, 9, 0)), msg('c', 'u1', at(15, 9, 2)), msg('d', 'u2', at(15, 9, 3))],
      ['[14]', 'a', '[15]', 'b', 'c+', 'd'],
    ],
    [
      'messages out of order get a separator at each change of day',
      [msg('a', 'u1', at(15, 9, 0)), msg('b', 'u2', at(14, 9, 0)), msg('c', 'u1', at(15, 9, 1))],
      ['[15]', 'a', '[14]', 'b', '[15]', 'c'],
    ],
  ])('%s', (_label, messages, expected) => {
    const rows = buildListRows(messages, null);
    expect(shape(rows)).toEqual(expected);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
  });

  it.each([
    ['no last read message', null, ['[15]', 'a', 'b', 'c']],
    ['last read is the last message', 'c', ['[15]', 'a', 'b', 'c']],
    ['last read in the middle', 'a', ['[15]', 'a', '--', 'b', 'c']],
    ['last read older than the page', 'gone', ['--', '[15]', 'a', 'b', 'c']],
  ])('divider with %s', (_label, lastRead, expected) => {
    const messages = [msg('a', 'u1', at(15, 9, 0)), msg('b', 'u2', at(15, 9, 1)), msg('c', 'u3', at(15, 9, 2))];
    expect(shape(buildListRows(messages, lastRead))).toEqual(expected);
  });

  it('the divider precedes the day separator of the next day', () => {
    const messages = [msg('a', 'u1', at(14, 9, 0)), msg('b', 'u2', at(15, 9, 0))];
    expect(shape(buildListRows(messages, 'a'))).toEqual(['[14]', 'a', '--', '[15]', 'b']);
  });

  it.each([
    ['an empty list', [], 'x', { at: 'none' }],
    ['no last read', [msg('a', 'u', at(15, 1, 0))], undefined, { at: 'none' }],
    ['last read absent', [msg('a', 'u', at(15, 1, 0))], 'x', { at: 'top' }],
    ['last read last', [msg('a', 'u', at(15, 1, 0))], 'a', { at: 'none' }],
    ['last read first of two', [msg('a', 'u', at(15, 1, 0)), msg('b', 'u', at(15, 1, 1))], 'a', { at: 'after', messageId: 'a' }],
  ])('divider placement for %s', (_label, messages, lastRead, expected) => {
    expect(dividerPlacement(messages, lastRead)).toEqual(expected);
  });
});

describe('day labels', () => {
  const now = new Date(2026, 5, 10, 12, 0);
  it.each([
    ['today, early', new Date(2026, 5, 10, 0, 1), { kind: 'today' }],
    ['yesterday, late', new Date(2026, 5, 9, 23, 59), { kind: 'yesterday' }],
    ['earlier this year', new Date(2026, 2, 3, 8, 0), { kind: 'date', text: 'mardi 3 mars' }],
    ['another year', new Date(2025, 11, 31, 8, 0), { kind: 'date', text: 'mercredi 31 décembre 2025' }],
  ])('%s', (_label, day, expected) => {
    expect(dayLabelOf(day, now, 'fr-FR')).toEqual(expected);
  });

  it('yesterday across a month boundary', () => {
    expect(dayLabelOf(new Date(2026, 1, 28, 20, 0), new Date(2026, 2, 1, 9, 0), 'fr-FR')).toEqual({ kind: 'yesterday' });
  });
});

describe('following and the new count', () => {
  const me = 'me';
  const start = [msg('a', 'u2', at(15, 9, 0)), msg('b', me, at(15, 9, 1))];

  it.each([
    ['a message from someone else while reading above', [msg('c', 'u2', at(15, 9, 5))], false, 1, false],
    ['two messages from others', [msg('c', 'u2', at(15, 9, 5)), msg('d', 'u3', at(15, 9, 6))], false, 2, false],
    ['my own message', [msg('c', me, at(15, 9, 5))], false, 0, false],
    ['an optimistic message', [msg('temp-1700000000000', 'u2', at(15, 9, 5))], false, 0, false],
    ['a message older than the latest foreign one', [msg('c', 'u2', at(15, 8, 0))], false, 0, false],
    ['a message while at the bottom', [msg('c', 'u2', at(15, 9, 5))], true, 0, true],
  ])('%s', (_label, added, atBottom, expectedCount, expectedScroll) => {
    const state = initialFollowState(start, me);
    const outcome = followMessages(state, [...start, ...added], me, atBottom);
    expect(outcome.newMessages).toBe(expectedCount);
    expect(outcome.scrollToEnd).toBe(expectedScroll);
  });

  it('an older page put in front never counts', () => {
    const state = initialFollowState(start, me);
    const older = [msg('o1', 'u2', at(14, 9, 0)), msg('o2', 'u3', at(14, 9, 1))];
    expect(followMessages(state, [...older, ...start], me, false).newMessages).toBe(0);
  });

  it('nothing counts when the list knew no message before', () => {
    const state = initialFollowState([], me);
    expect(followMessages(state, [msg('c', 'u2', at(15, 9, 5))], me, false).newMessages).toBe(0);
  });

  it('a message is counted once across successive changes', () => {
    let state = initialFollowState(start, me);
    const first = followMessages(state, [...start, msg('c', 'u2', at(15, 9, 5))], me, false);
    state = first.state;
    const second = followMessages(state, [...start, msg('c', 'u2', at(15, 9, 5)), msg('d', me, at(15, 9, 6))], me, false);
    expect([first.newMessages, second.newMessages]).toEqual([1, 0]);
  });

  it('the latest foreign time never goes back when messages are dropped', () => {
    const state = initialFollowState(start, me);
    const outcome = followMessages(state, [msg('b', me, at(15, 9, 1))], me, false);
    expect(outcome.state.latestForeignTime).toBe(Date.parse(at(15, 9, 0)));
    expect(latestForeignTime([msg('t', me, at(15, 1, 0))], me)).toBe(0);
  });

  it.each([
    [1000, 500, 451, true],
    [1000, 500, 450, false],
    [1000, 0, 1000, true],
  ])('content %i, offset %i, view %i → at bottom %s', (height, top, view, expected) => {
    expect(isAtBottom(height, top, view)).toBe(expected);
  });

  // The list's own smooth scroll to the end passes far from the end: only a scroll away
  // from the end (the user's) may end the following.
  it.each([
    ['at the end', { scrollTop: 500, previousTop: 400, following: false }, true],
    ['far, moving down, following', { scrollTop: 200, previousTop: 100, following: true }, true],
    ['far, moving up, following', { scrollTop: 100, previousTop: 200, following: true }, false],
    ['far, moving down, not following', { scrollTop: 200, previousTop: 100, following: false }, false],
    // Rows measured shorter pulled the offset up; no one scrolled.
    ['far, moved up as the content shrank, following', { scrollTop: 180, previousTop: 200, previousHeight: 1050, following: true }, true],
    ['far, moved up as the content shrank, not following', { scrollTop: 180, previousTop: 200, previousHeight: 1050, following: false }, false],
  ])('%s → at bottom %s', (_name, measure, expected) => {
    expect(atBottomAfterScroll({ scrollHeight: 1000, clientHeight: 500, previousHeight: 1000, ...measure })).toBe(expected);
  });

  // Content 1000 px, view 500 px: the end is at offset 500.
  const rest = (over: Partial<ListRest>): ListRest => ({
    positioned: true,
    atBottom: true,
    following: false,
    scrollHeight: 1000,
    scrollTop: 500,
    clientHeight: 500,
    ...over,
  });

  // While the list's own scroll runs, the windowing must not write the offset: that cuts
  // the scroll short, and a correction upwards ends the following.
  it.each<[string, Partial<ListRest>, ReturnType<typeof rowHold>]>([
    ['resting at the end', {}, 'end'],
    ['its own scroll under way', { following: true, scrollTop: 200 }, 'none'],
    ['the user reads higher up', { atBottom: false, scrollTop: 200 }, 'anchor'],
    ['kept at the end but not yet there', { scrollTop: 200 }, 'anchor'],
    ['not yet positioned', { positioned: false, following: true }, 'anchor'],
  ])('%s → holds %s', (_name, over, expected) => {
    expect(rowHold(rest(over))).toBe(expected);
  });

  // The scroll aimed at the end as it was when it started; rows that came since moved it.
  it.each<[string, Partial<ListRest>, boolean]>([
    ['came to rest short of the end', { following: true, scrollTop: 300 }, true],
    ['came to rest at the end', { following: true, scrollTop: 500 }, false],
    ['the user left the end', { following: true, atBottom: false, scrollTop: 300 }, false],
    ['no scroll of its own', { scrollTop: 300 }, false],
  ])('%s → goes on %s', (_name, over, expected) => {
    expect(mustContinueFollowing(rest(over))).toBe(expected);
  });
});

describe('agent messages', () => {
  it.each<[Partial<Message>, boolean]>([
    [{ senderActorType: 'bot' }, true],
    [{ senderActorType: 'human', messageType: 'agent_response', senderType: 'Agent' }, false],
    [{ messageType: 'agent_response' }, true],
    [{ messageType: 'text', senderType: 'Agent' }, true],
    [{ messageType: 'text', senderType: 'USER' }, false],
    [{ messageType: 'text' }, false],
  ])('%o → %s', (fields, expected) => {
    expect(isAgentMessage({ messageType: 'text', ...fields } as Message)).toBe(expected);
  });
});
