import { describe, expect, it } from 'vitest';
import type { Channel } from '../../api/types';
import { channel } from '../../realtime/testing/fixtures';
import {
  byRecency,
  countText,
  deriveSidebarLists,
  isEmphasised,
  missionDotStatus,
  missionGroups,
  missionRank,
  missionStatus,
  rightNowEntries,
  WITHOUT_WORKSPACE,
} from './sidebarLists';

const ids = (list: { id: string }[]) => list.map((c) => c.id);

function mission(id: string, status: string | undefined, fields: Partial<Channel> = {}): Channel {
  return channel({
    id,
    channelType: 'mission',
    metadata: status === undefined ? null : { mission: { corvane_status: status } },
    ...fields,
  });
}

function workspace(id: string, name?: string) {
  return { missionContext: { workspaceId: id, workspaceName: name } };
}

describe('deriveSidebarLists', () => {
  const store = [
    channel({ id: 'gen', channelType: 'public', lastMessageAt: '2026-01-02T00:00:00.000Z' }),
    channel({ id: 'sec', channelType: 'private', section: 'b', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
    channel({ id: 'fav', channelType: 'public', section: 'a', isFavorite: true }),
    channel({ id: 'new', channelType: 'private', section: 'b', lastMessageAt: '2026-01-05T00:00:00.000Z' }),
    channel({ id: 'hidfav', channelType: 'public', hidden: true, isFavorite: true, section: 'z' }),
    channel({ id: 'dm-old', channelType: 'direct', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
    channel({ id: 'dm-new', channelType: 'direct', lastMessageAt: '2026-01-03T00:00:00.000Z' }),
    channel({ id: 'dm-created', channelType: 'direct', lastMessageAt: null, createdAt: '2026-01-02T00:00:00.000Z' }),
    channel({ id: 'proj', channelType: 'project' }),
    channel({ id: 'miss', channelType: 'mission' }),
    channel({ id: 'odd', channelType: 'something-new' }),
  ];
  const lists = deriveSidebarLists(store);

  it.each([
    ['hidden', ids(lists.hidden), ['hidfav']],
    ['favourites (a hidden favourite is left out, a sectioned one kept)', ids(lists.favorites), ['fav']],
    ['regular channels: any other type, store order', ids(lists.regular), ['gen', 'odd']],
    ['projects', ids(lists.projects), ['proj']],
    ['missions', ids(lists.missions), ['miss']],
    ['directs newest first, createdAt standing in', ids(lists.directs), ['dm-new', 'dm-created', 'dm-old']],
  ])('%s', (_label, got, expected) => {
    expect(got).toEqual(expected);
  });

  it('orders custom sections by name, their channels newest first, and ignores hidden-only sections', () => {
    expect(lists.customSections.map((s) => [s.name, ids(s.channels)])).toEqual([
      ['a', ['fav']],
      ['b', ['new', 'sec']],
    ]);
  });
});

describe('byRecency', () => {
  it('keeps store order between equal times and puts timeless channels last', () => {
    const list = [
      channel({ id: 'x', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
      channel({ id: 'none', createdAt: '' }),
      channel({ id: 'y', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
      channel({ id: 'z', lastMessageAt: '2026-02-01T00:00:00.000Z' }),
    ];
    expect(ids(byRecency(list))).toEqual(['z', 'x', 'y', 'none']);
  });
});

describe('mission status and rank', () => {
  it.each<[string, Channel['metadata'], string, string, number]>([
    ['camelCase wins for ordering', { mission: { corvaneStatus: 'running', corvane_status: 'done' } }, 'running', 'done', 1],
    ['snake_case alone', { mission: { corvane_status: 'needs_input' } }, 'needs_input', 'needs_input', 0],
    ['non-text status', { mission: { corvane_status: 5 as unknown as string } }, '', '', 2],
    ['no metadata', null, '', '', 2],
    ['finished', { mission: { corvane_status: 'done' } }, 'done', 'done', 2],
    ['harvested is active', { mission: { corvane_status: 'harvested' } }, 'harvested', 'harvested', 1],
  ])('%s', (_label, metadata, status, dot, rank) => {
    const c = channel({ id: 'm', channelType: 'mission', metadata });
    expect([missionStatus(c), missionDotStatus(c), missionRank(c)]).toEqual([status, dot, rank]);
  });
});

describe('missionGroups', () => {
  it('sorts channels by rank then recency, and groups by first rank, workspace-less last, then name', () => {
    const groups = missionGroups([
      mission('none-run', 'running'),
      mission('b-run', 'running', workspace('wb', 'Beta')),
      mission('a-done', 'done', workspace('wa', 'Alpha')),
      mission('a-run', 'running', workspace('wa', 'Alpha')),
      mission('c-wait', 'needs_input', workspace('wc', 'Zeta')),
      mission('b-run-new', 'running', { ...workspace('wb', 'Beta'), lastMessageAt: '2026-03-01T00:00:00.000Z' }),
      mission('d-done', 'done', workspace('wd', 'Delta')),
    ]);
    expect(groups.map((g) => [g.key, ids(g.channels)])).toEqual([
      ['wc', ['c-wait']],
      ['wa', ['a-run', 'a-done']],
      ['wb', ['b-run-new', 'b-run']],
      [WITHOUT_WORKSPACE, ['none-run']],
      ['wd', ['d-done']],
    ]);
    expect(groups.find((g) => g.key === WITHOUT_WORKSPACE)?.context).toBeNull();
    expect(groups[0].context?.workspaceName).toBe('Zeta');
  });
});

describe('rightNowEntries', () => {
  const WAIT = 'waiting';

  it('lists waiting missions first, then mentions newest first, at most four', () => {
    const visible = [
      channel({ id: 'm1', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
      channel({ id: 'm2', lastMessageAt: '2026-01-05T00:00:00.000Z' }),
      channel({ id: 'm3', lastMessageAt: '2026-01-03T00:00:00.000Z' }),
      channel({ id: 'm4' }),
      channel({ id: 'm5', lastMessageAt: '2026-01-04T00:00:00.000Z' }),
      mission('wait', 'needs_input'),
      mission('run', 'running'),
    ];
    const counts = { m1: 1, m2: 2, m3: 1, m4: 3, m5: 1 };
    expect(rightNowEntries(visible, counts, WAIT).map((e) => [e.kind, e.channelId])).toEqual([
      ['mission', 'wait'],
      ['mention', 'm2'],
      ['mention', 'm5'],
      ['mention', 'm3'],
    ]);
  });

  it.each([
    ['one mention', 1, { lastMessagePreview: 'hello', lastMessageSenderName: 'Bob' }, '1 mention · chat', 'Bob : hello'],
    ['several, no sender', 3, { lastMessagePreview: 'hello' }, '3 mentions · chat', 'hello'],
    ['no preview', 2, { lastMessageSenderName: 'Bob' }, '2 mentions · chat', ''],
  ])('%s', (_label, count, fields, title, subtitle) => {
    const entries = rightNowEntries([channel({ id: 'c', name: 'chat', ...fields })], { c: count }, WAIT);
    expect(entries).toEqual([{ kind: 'mention', channelId: 'c', title, subtitle }]);
  });

  it('gives a mission its name and the waiting text', () => {
    expect(rightNowEntries([mission('w', 'needs_input', { name: 'deploy' })], {}, WAIT)).toEqual([
      { kind: 'mission', channelId: 'w', title: 'deploy', subtitle: WAIT },
    ]);
  });
});

describe('badges and emphasis', () => {
  it.each([
    [0, null],
    [-2, null],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
  ])('count %i reads %s', (count, text) => {
    expect(countText(count)).toBe(text);
  });

  it.each([
    ['unread, not muted', 'all_messages', 2, 0, true],
    ['muted with unread only', 'muted', 12, 0, false],
    ['muted with mentions', 'muted', 12, 3, true],
    ['nothing new', undefined, 0, 0, false],
    ['mention only', undefined, 0, 1, true],
  ] as const)('%s', (_label, preference, unread, mentions, expected) => {
    const c = channel({ id: 'c', notificationPreference: preference });
    expect(isEmphasised(c, unread, mentions)).toBe(expected);
  });
});
