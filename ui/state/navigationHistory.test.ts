import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { channel } from '../realtime/testing/fixtures';
import { useAppStore } from './appStore';
import { buildHistoryEntry, recordVisit, useNavigationHistory, type HistoryEntry } from './navigationHistory';

const CHANNELS = [
  channel({ id: 'aa-1', name: 'général', channelType: 'public' }),
  channel({ id: 'bb-2', name: 'Ada', channelType: 'direct' }),
];

describe('building an entry', () => {
  it.each([
    ['/unread?x=1#top', { url: '/unread', label: 'unreadPage.title', type: 'page' }],
    ['/settings#a?b', { url: '/settings', label: 'settingsPage.title', type: 'page' }],
    ['/browse', { url: '/browse', label: 'browseChannels', type: 'page' }],
    ['/profile', { url: '/profile', label: 'profilePage.title', type: 'page' }],
    ['/', { url: '/', label: 'home', type: 'page' }],
    ['', { url: '/', label: 'home', type: 'page' }],
    ['/channels/bb-2?tab=files', { url: '/channels/bb-2', label: 'Ada', type: 'direct' }],
    ['/drafts', null],
    ['/channels/cc-3', null],
    ['/channels/', null],
    ['/constructor', null],
  ])('%j', (path, expected) => {
    const entry = buildHistoryEntry(path, CHANNELS, 42);
    expect(entry).toEqual(expected && { ...expected, visitedAt: 42 });
  });
});

describe('recording', () => {
  const visit = (history: HistoryEntry[], path: string) => recordVisit(history, buildHistoryEntry(path, CHANNELS));

  it('moves a revisited place to the front', () => {
    let h: HistoryEntry[] = [];
    for (const path of ['/channels/aa-1', '/channels/bb-2', '/channels/aa-1']) h = visit(h, path);
    expect(h.map((e) => e.label)).toEqual(['général', 'Ada']);
  });

  it('keeps the last 20 places', () => {
    const many = Array.from({ length: 21 }, (_, i) => channel({ id: `0${i.toString(16)}`, name: `n${i}` }));
    let h: HistoryEntry[] = [];
    for (const c of many) h = recordVisit(h, buildHistoryEntry(`/channels/${c.id}`, many));
    expect(h).toHaveLength(20);
    expect(h[0].label).toBe('n20');
    expect(h[19].label).toBe('n1');
  });

  it('an address without an entry records nothing', () => {
    const h = visit([], '/');
    expect(visit(h, '/drafts')).toBe(h);
  });
});

describe('useNavigationHistory', () => {
  afterEach(() => useAppStore.getState().reset());

  it('uses the channel list of the last store change it observed; names stay as visited', () => {
    useAppStore.getState().setChannels(CHANNELS);
    const { result, rerender } = renderHook(({ path }) => useNavigationHistory(path), {
      initialProps: { path: '/channels/aa-1' },
    });
    // The list set before the hook observed any change is not known to it.
    expect(result.current).toEqual([]);
    act(() => useAppStore.getState().setChannels([...CHANNELS]));
    rerender({ path: '/channels/bb-2' });
    act(() => useAppStore.getState().updateChannel('bb-2', { name: 'renamed' }));
    rerender({ path: '/unread' });
    expect(result.current.map((e) => e.label)).toEqual(['unreadPage.title', 'Ada']);
  });
});
