import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Channel } from '../../api/types';
import { currentPath, fakeInstance, renderAt } from '../../conversation/channel/fakeInstance';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { Sidebar } from '../sidebar/Sidebar';
import { DraftsPage } from './DraftsPage';
import { draftChannelId, unreadChannels } from './pageLists';
import { UnreadPage } from './UnreadPage';

function show(page: React.ReactNode, extra?: React.ReactNode) {
  const { client } = fakeInstance({});
  return renderAt(client, '/page', [
    { path: '/page', element: <>{page}{extra}</> },
    { path: '/channels/:id', element: <p>channel page</p> },
  ]);
}

beforeEach(() => {
  useAppStore.getState().reset();
  localStorage.clear();
});

describe('unread selection and order', () => {
  const c = (id: string, fields: Partial<Channel> = {}) => channel({ id, ...fields });
  it.each([
    ['unread only', [c('a')], { a: 2 }, {}, ['a']],
    ['mentions only', [c('a')], {}, { a: 1 }, ['a']],
    ['nothing unread', [c('a')], { a: 0 }, { a: 0 }, []],
    ['no entry counts as 0', [c('a'), c('b')], { b: 1 }, {}, ['b']],
    [
      'latest lastMessageAt first, createdAt standing in, absent last',
      [
        c('old', { lastMessageAt: '2026-01-02T00:00:00Z' }),
        c('new', { lastMessageAt: '2026-03-01T00:00:00Z' }),
        c('created', { lastMessageAt: null, createdAt: '2026-02-01T00:00:00Z' }),
        c('none', { lastMessageAt: null, createdAt: undefined as unknown as string }),
      ],
      { old: 1, new: 1, created: 1, none: 1 },
      {},
      ['new', 'created', 'old', 'none'],
    ],
  ])('%s', (_name, channels, unread, mentions, expected) => {
    expect(unreadChannels(channels, unread, mentions).map((x) => x.id)).toEqual(expected);
  });
});

describe('unread page', () => {
  it('shows badges, “9+”, no badge for a muted channel, and follows the store', () => {
    const store = useAppStore.getState();
    store.setChannels([
      channel({ id: 'aa', name: 'général', lastMessageAt: '2026-02-01T00:00:00Z', lastMessagePreview: 'salut', lastMessageSenderName: 'Bob' }),
      channel({ id: 'bb', name: 'calme', notificationPreference: 'muted', lastMessageAt: '2026-01-01T00:00:00Z' }),
      channel({ id: 'cc', name: 'Zoé', channelType: 'direct', lastMessagePreview: 'coucou', lastMessageSenderName: 'Zoé' }),
    ]);
    act(() => {
      store.setUnreadCount('aa', 3);
      store.setMentionCount('aa', 12);
      store.setUnreadCount('bb', 5);
    });
    show(<UnreadPage />);
    expect(screen.getByText('Messages non lus')).toBeTruthy();
    const row = (id: string) => document.querySelector(`[data-unread-row="${id}"]`) as HTMLElement;
    expect(within(row('aa')).getByLabelText('12 mentions').textContent).toBe('@9+');
    expect(within(row('aa')).getByLabelText('3 non lus').textContent).toBe('3');
    expect(row('aa').textContent).toContain('Bob : salut');
    expect(within(row('bb')).queryByLabelText(/unread|mentions/)).toBeNull();
    expect(row('cc')).toBeNull();
    act(() => useAppStore.getState().setUnreadCount('cc', 1));
    expect(row('cc').textContent).toContain('coucou');
    expect(row('cc').textContent).not.toContain('Zoé : ');
    act(() => {
      useAppStore.getState().setUnreadCount('aa', 0);
      useAppStore.getState().setMentionCount('aa', 0);
    });
    expect(row('aa')).toBeNull();
    fireEvent.click(row('bb'));
    expect(currentPath()).toBe('/channels/bb');
  });

  it('says when everything is read, with a text of its own', () => {
    show(<UnreadPage />);
    expect(screen.getByText('Tout est lu')).toBeTruthy();
  });
});

describe('drafts', () => {
  it.each([
    ['velnix_draft_ab12-cd', 'ab12-cd'],
    ['velnix_draft_ab12_f00d', 'ab12'],
    ['velnix_draft_', null],
    ['velnix_draft_XYZ', null],
    ['velnix_draft_-', '-'],
    ['velnix_token', null],
    ['xvelnix_draft_ab', null],
  ])('the key %s belongs to %s', (key, id) => {
    expect(draftChannelId(key)).toBe(id);
  });

  it('lists drafts under their channel or its id, and deleting one clears the sidebar mark without navigating', () => {
    const store = useAppStore.getState();
    store.setChannels([channel({ id: 'aa', name: 'général' }), channel({ id: 'bb', name: 'produit' })]);
    localStorage.setItem('velnix_draft_aa', 'texte **gras**');
    localStorage.setItem('velnix_draft_aa_m1', 'réponse');
    localStorage.setItem('velnix_draft_ff00', 'canal quitté');
    localStorage.setItem('velnix_draft_bb', 'à envoyer');
    act(() => store.loadDraftsFromStorage());
    function SidebarFromStore() {
      const channels = useAppStore((s) => s.channels);
      const drafts = useAppStore((s) => s.drafts);
      const ids = [...new Set(Object.keys(drafts).map(draftChannelId).filter((x): x is string => x !== null))];
      return (
        <Sidebar
          channels={channels}
          currentChannelId={null}
          unreadCounts={{}}
          activeSection="home"
          onNewChannel={() => {}}
          onNewProject={() => {}}
          onNewDirect={() => {}}
          draftChannelIds={ids}
        />
      );
    }
    show(<DraftsPage />, <SidebarFromStore />);
    expect(screen.getByRole('heading', { level: 2, name: 'Brouillons' })).toBeTruthy();
    const rows = [...document.querySelectorAll('[data-draft-row]')] as HTMLElement[];
    expect(rows.map((r) => r.querySelector('.font-medium')?.textContent).sort()).toEqual(['ff00', 'général', 'général', 'produit']);
    expect(document.querySelector('[data-draft-row="velnix_draft_aa"] strong')?.textContent).toBe('gras');
    const sidebarMarks = () => screen.queryAllByText('Brouillon', { selector: 'span' }).length;
    const before = sidebarMarks();
    expect(before).toBeGreaterThan(0);
    const trash = document.querySelector('[data-draft-row="velnix_draft_bb"]')!.parentElement!.querySelector('button')!;
    fireEvent.click(trash);
    expect(currentPath()).toBe('/page');
    expect(localStorage.getItem('velnix_draft_bb')).toBeNull();
    expect(document.querySelector('[data-draft-row="velnix_draft_bb"]')).toBeNull();
    expect(sidebarMarks()).toBe(before - 1);
    fireEvent.click(document.querySelector('[data-draft-row="velnix_draft_ff00"]')!);
    expect(currentPath()).toBe('/channels/ff00');
  });

  it('says when there is no draft', () => {
    show(<DraftsPage />);
    expect(screen.getByText('Aucun brouillon')).toBeTruthy();
  });
});
