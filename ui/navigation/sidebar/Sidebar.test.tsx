import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Api } from '../../api/catalog';
import { ApiContext } from '../../api/context';
import type { Channel } from '../../api/types';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { Sidebar, type SidebarProps } from './Sidebar';

interface FakeChannelsApi {
  setSection: ReturnType<typeof vi.fn>;
  setHidden: ReturnType<typeof vi.fn>;
  toggleFavorite: ReturnType<typeof vi.fn>;
}

let channelsApi: FakeChannelsApi;
let path = '';

function PathProbe() {
  path = useLocation().pathname;
  return null;
}

function SidebarFromStore(props: Partial<SidebarProps>) {
  const channels = useAppStore((s) => s.channels);
  const unreadCounts = useAppStore((s) => s.unreadCounts);
  return (
    <Sidebar
      channels={channels}
      currentChannelId={null}
      unreadCounts={unreadCounts}
      activeSection="home"
      onNewChannel={() => {}}
      onNewProject={() => {}}
      onNewDirect={() => {}}
      draftChannelIds={[]}
      {...props}
    />
  );
}

function renderSidebar(props: Partial<SidebarProps> = {}) {
  const api = { channels: channelsApi } as unknown as Api;
  return render(
    <ApiContext.Provider value={api}>
      <MemoryRouter initialEntries={['/']}>
        <SidebarFromStore {...props} />
        <PathProbe />
      </MemoryRouter>
    </ApiContext.Provider>,
  );
}

function seed(channels: Channel[], unread: Record<string, number> = {}, mentions: Record<string, number> = {}) {
  const store = useAppStore.getState();
  store.setChannels(channels);
  for (const [id, n] of Object.entries(unread)) store.setUnreadCount(id, n);
  for (const [id, n] of Object.entries(mentions)) store.setMentionCount(id, n);
}

const stored = (id: string) => useAppStore.getState().channels.find((c) => c.id === id)!;
const row = (name: string) => screen.getAllByRole('link', { name: new RegExp(name) })[0];

function section(key: string): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-section="${key}"]`);
  if (!el) throw new Error(`no section ${key}`);
  return el;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  localStorage.clear();
  useAppStore.getState().reset();
  channelsApi = {
    setSection: vi.fn().mockResolvedValue({}),
    setHidden: vi.fn().mockResolvedValue({}),
    toggleFavorite: vi.fn().mockResolvedValue({ isFavorite: true }),
  };
});

afterEach(() => {
  useAppStore.getState().reset();
});

describe('channel rows', () => {
  it.each([
    ['muted with unread only: no badge, not emphasised', { notificationPreference: 'muted' as const }, 12, 0, null, null, false],
    ['muted with mentions: pill, no unread badge', { notificationPreference: 'muted' as const }, 12, 3, null, '@3', true],
    ['ten unread', {}, 10, 0, '9+', null, true],
    ['twelve mentions', {}, 0, 12, null, '@9+', true],
  ])('%s', (_label, fields, unread, mentions, badge, pill, emphasised) => {
    seed([channel({ id: 'aa', name: 'general', ...fields })], { aa: unread }, { aa: mentions });
    renderSidebar();
    const link = row('general');
    expect(within(link).queryByLabelText(/ non lus?$/)?.textContent ?? null).toBe(badge);
    expect(within(link).queryByLabelText(/ mentions$/)?.textContent ?? null).toBe(pill);
    expect(link.hasAttribute('data-emphasised')).toBe(emphasised);
  });

  it('labels badges with the real counts', () => {
    seed([channel({ id: 'aa', name: 'general' })], { aa: 10 }, { aa: 12 });
    renderSidebar();
    expect(within(row('general')).getByLabelText('10 non lus')).toBeTruthy();
    expect(within(row('general')).getByLabelText('12 mentions')).toBeTruthy();
  });

  it('speaks French: one unread message, and the presence of a direct conversation', () => {
    seed([channel({ id: 'aa', name: 'general' }), channel({ id: 'dd', name: 'Léa', channelType: 'direct', otherMemberId: 'u9', otherMemberType: 'User' })], {
      aa: 1,
    });
    renderSidebar();
    expect(within(row('general')).getByLabelText('1 non lu').textContent).toBe('1');
    expect(within(row('Léa')).getByRole('img', { name: 'hors ligne' })).toBeTruthy();
  });

  it('shows the draft mark only on quiet rows and never in the direct messages section', () => {
    seed(
      [
        channel({ id: 'aa', name: 'quiet' }),
        channel({ id: 'bb', name: 'busy' }),
        channel({ id: 'cc', name: 'bob', channelType: 'direct' }),
      ],
      { bb: 2 },
    );
    const view = renderSidebar({ draftChannelIds: ['aa', 'bb', 'cc'] });
    expect(within(row('quiet')).queryByText('Brouillon')).not.toBeNull();
    expect(within(row('busy')).queryByText('Brouillon')).toBeNull();
    expect(within(row('bob')).queryByText('Brouillon')).not.toBeNull();
    view.unmount();
    renderSidebar({ draftChannelIds: ['cc'], activeSection: 'dms' });
    expect(within(row('bob')).queryByText('Brouillon')).toBeNull();
  });

  it.each([
    ['done', 'done · hors ligne'],
    ['needs_input', 'needs_input'],
  ])('a mission in status %s shows a dot titled "%s"', (status, title) => {
    seed([channel({ id: 'aa', name: 'job', channelType: 'mission', metadata: { mission: { corvane_status: status } } })]);
    renderSidebar();
    expect(within(row('job')).getByTestId('mission-dot').getAttribute('title')).toBe(title);
  });

  it('navigates to the channel when a row is clicked', () => {
    seed([channel({ id: 'ab12', name: 'general' })]);
    renderSidebar();
    fireEvent.click(row('general'));
    expect(path).toBe('/channels/ab12');
  });
});

describe('home sections', () => {
  it('lists a sectioned favourite twice and a hidden favourite only under the hidden section', () => {
    seed([
      channel({ id: 'aa', name: 'alpha', isFavorite: true, section: 'work' }),
      channel({ id: 'bb', name: 'beta', isFavorite: true, hidden: true }),
    ]);
    localStorage.setItem('chat_section_hidden', 'false');
    renderSidebar();
    expect(within(section('favorites')).queryByText('alpha')).not.toBeNull();
    expect(within(section('custom:work')).queryByText('alpha')).not.toBeNull();
    expect(within(section('favorites')).queryByText('beta')).toBeNull();
    expect(within(section('hidden')).queryByText('beta')).not.toBeNull();
    expect(within(section('hidden')).getByText('Masqués (1)')).toBeTruthy();
  });

  it('shows a right-now panel whose cards open their channel', () => {
    seed(
      [
        channel({ id: 'aa', name: 'ops', channelType: 'mission', metadata: { mission: { corvane_status: 'needs_input' } } }),
        channel({ id: 'bb', name: 'general' }),
      ],
      {},
      { bb: 2 },
    );
    renderSidebar();
    const panel = screen.getByTestId('right-now');
    expect(within(panel).getByText('En ce moment')).toBeTruthy();
    expect(within(panel).getByText("L'agent attend votre réponse pour continuer")).toBeTruthy();
    fireEvent.click(within(panel).getByText('2 mentions · general'));
    expect(path).toBe('/channels/bb');
  });

  it('sums every unread count in the unread link and shows drafts only when there are some', () => {
    seed([channel({ id: 'aa', hidden: true }), channel({ id: 'bb', notificationPreference: 'muted' })], { aa: 2, bb: 3 });
    const view = renderSidebar();
    const unread = screen.getByRole('button', { name: /Messages non lus/ });
    expect(within(unread).getByLabelText('5 non lus')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Brouillons/ })).toBeNull();
    view.unmount();
    renderSidebar({ draftChannelIds: ['aa', 'bb'] });
    fireEvent.click(screen.getByRole('button', { name: /Brouillons/ }));
    expect(path).toBe('/drafts');
  });
});

describe('section menus', () => {
  const menuButton = (key: string) => section(key).querySelector<HTMLElement>('[aria-haspopup="menu"]')!;

  it.each([
    ['channels', 'Créer un canal', 'onNewChannel'],
    ['projects', 'Nouveau projet', 'onNewProject'],
    ['dms', 'Nouveau message', 'onNewDirect'],
  ] as const)('%s: "%s" runs %s and closes the menu', (key, label, handler) => {
    seed([channel({ id: 'aa', channelType: 'project' })]);
    const handlers = { onNewChannel: vi.fn(), onNewProject: vi.fn(), onNewDirect: vi.fn() };
    renderSidebar(handlers);
    fireEvent.click(menuButton(key));
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    expect(handlers[handler]).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menuitem')).toBeNull();
  });

  it('browses channels at /browse', () => {
    renderSidebar();
    fireEvent.click(menuButton('channels'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Parcourir les canaux' }));
    expect(path).toBe('/browse');
  });

  it('closes on a press outside and toggles shut from its own button', () => {
    renderSidebar();
    fireEvent.click(menuButton('channels'));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(menuButton('channels'));
    fireEvent.mouseDown(menuButton('channels'));
    fireEvent.click(menuButton('channels'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('rail sections', () => {
  it('lists direct channels newest first under "dms", whose "+" opens the new message dialog', () => {
    seed([
      channel({ id: 'aa', name: 'old', channelType: 'direct', lastMessageAt: '2026-01-01T00:00:00.000Z' }),
      channel({ id: 'bb', name: 'general' }),
      channel({ id: 'cc', name: 'recent', channelType: 'direct', lastMessageAt: '2026-01-02T00:00:00.000Z' }),
    ]);
    const onNewDirect = vi.fn();
    renderSidebar({ activeSection: 'dms', onNewDirect });
    expect(screen.getAllByRole('link').map((a) => a.getAttribute('href'))).toEqual(['/channels/cc', '/channels/aa']);
    fireEvent.click(screen.getByRole('button', { name: 'Nouveau message' }));
    expect(onNewDirect).toHaveBeenCalledTimes(1);
  });

  it('shows only the label under "files"', () => {
    seed([channel({ id: 'aa', name: 'general' })]);
    renderSidebar({ activeSection: 'files' });
    expect(screen.queryAllByRole('link')).toEqual([]);
    expect(screen.getByText('Fichiers')).toBeTruthy();
  });
});

describe('collapse persistence', () => {
  it('keeps a new user\'s favourites collapsed after a favourite is added, until opened', () => {
    seed([channel({ id: 'aa', name: 'alpha' })]);
    const view = renderSidebar();
    expect(localStorage.getItem('chat_section_favorites')).toBe('true');
    expect(localStorage.getItem('chat_section_channels')).toBe('false');
    act(() => useAppStore.getState().updateChannel('aa', { isFavorite: true }));
    view.unmount();
    renderSidebar();
    expect(within(section('favorites')).queryByText('alpha')).toBeNull();
    fireEvent.click(within(section('favorites')).getByRole('button', { name: /Favoris/ }));
    expect(within(section('favorites')).queryByText('alpha')).not.toBeNull();
    expect(localStorage.getItem('chat_section_favorites')).toBe('false');
  });

  it('restores a stored collapsed section', () => {
    localStorage.setItem('chat_section_channels', 'true');
    seed([channel({ id: 'aa', name: 'alpha' })]);
    renderSidebar();
    expect(within(section('channels')).queryByText('alpha')).toBeNull();
  });

  it('stores a mission group toggle as "1"/"0" and starts collapsed from "1"', () => {
    const ws = { workspaceId: 'w1', workspaceName: 'Lab', workspaceColor: '#ff0000' };
    seed([channel({ id: 'aa', name: 'job', channelType: 'mission', missionContext: ws })], { aa: 4 });
    const view = renderSidebar();
    const header = screen.getByRole('button', { name: /Lab/ });
    fireEvent.click(header);
    expect(localStorage.getItem('velnix_mission_ws_w1')).toBe('1');
    expect(screen.queryByRole('link', { name: /job/ })).toBeNull();
    expect(within(header).getByLabelText('4 non lus')).toBeTruthy();
    view.unmount();
    renderSidebar();
    expect(screen.queryByRole('link', { name: /job/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Lab/ }));
    expect(localStorage.getItem('velnix_mission_ws_w1')).toBe('0');
    expect(screen.queryByRole('link', { name: /job/ })).not.toBeNull();
  });

  it('treats a blocked storage as open', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    seed([channel({ id: 'aa', name: 'job', channelType: 'mission' })]);
    renderSidebar();
    expect(screen.queryByRole('link', { name: /job/ })).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Sans espace de travail/ }));
    expect(screen.queryByRole('link', { name: /job/ })).toBeNull();
  });
});

describe('context menu', () => {
  function openMenu(name: string, x = 10, y = 20) {
    fireEvent.contextMenu(row(name), { clientX: x, clientY: y });
    return screen.getByRole('menu', { name });
  }

  it('toggles a favourite at once and takes the server answer', async () => {
    const answer = deferred<{ isFavorite: boolean }>();
    channelsApi.toggleFavorite.mockReturnValue(answer.promise);
    seed([channel({ id: 'aa', name: 'alpha' })]);
    renderSidebar();
    fireEvent.click(within(openMenu('alpha')).getByText('Ajouter aux favoris'));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(stored('aa').isFavorite).toBe(true);
    expect(channelsApi.toggleFavorite).toHaveBeenCalledWith('aa');
    await act(async () => answer.resolve({ isFavorite: false }));
    expect(stored('aa').isFavorite).toBe(false);
  });

  it.each([
    [
      'favourite',
      'Retirer des favoris',
      { isFavorite: true },
      () => channelsApi.toggleFavorite,
      (c: Channel) => c.isFavorite,
      false,
      true,
    ],
    ['hide', 'Masquer ce canal', {}, () => channelsApi.setHidden, (c: Channel) => c.hidden, true, false],
    ['remove from section', 'Retirer de « work »', { section: 'work' }, () => channelsApi.setSection, (c: Channel) => c.section, null, 'work'],
    ['move to section', 'other', { section: 'work' }, () => channelsApi.setSection, (c: Channel) => c.section, 'other', 'work'],
  ] as const)('%s: applied first, put back when the request fails', async (_label, entry, fields, request, read, during, after) => {
    const answer = deferred<unknown>();
    request().mockReturnValue(answer.promise);
    seed([
      channel({ id: 'aa', name: 'alpha', ...fields }),
      channel({ id: 'bb', name: 'beta', section: 'other' }),
    ]);
    localStorage.setItem('chat_section_hidden', 'false');
    renderSidebar();
    fireEvent.click(within(openMenu('alpha')).getByText(entry));
    expect(read(stored('aa'))).toBe(during);
    await act(async () => answer.reject(new Error('offline')));
    expect(read(stored('aa'))).toBe(after);
  });

  it('sends the empty text when leaving a section and shows the channel in its default place', () => {
    seed([channel({ id: 'aa', name: 'alpha', section: 'work' })]);
    renderSidebar();
    fireEvent.click(within(openMenu('alpha')).getByText('Retirer de « work »'));
    expect(channelsApi.setSection).toHaveBeenCalledWith('aa', '');
    expect(within(section('channels')).queryByText('alpha')).not.toBeNull();
    expect(document.querySelector('[data-section="custom:work"]')).toBeNull();
  });

  it('files under a trimmed new section name and ignores a blank one', () => {
    seed([channel({ id: 'aa', name: 'alpha' })]);
    renderSidebar();
    let menu = openMenu('alpha');
    fireEvent.click(within(menu).getByText('Nouvelle section…'));
    const field = within(menu).getByPlaceholderText('Nom de la section');
    expect(document.activeElement).toBe(field);
    expect(field.getAttribute('maxlength')).toBe('60');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.submit(field);
    expect(channelsApi.setSection).not.toHaveBeenCalled();
    expect(screen.queryByRole('menu')).not.toBeNull();
    fireEvent.change(field, { target: { value: '  Clients  ' } });
    fireEvent.submit(field);
    expect(channelsApi.setSection).toHaveBeenCalledWith('aa', 'Clients');
    expect(stored('aa').section).toBe('Clients');
    expect(screen.queryByRole('menu')).toBeNull();
    menu = openMenu('alpha');
    expect(within(menu).queryByPlaceholderText('Nom de la section')).toBeNull();
  });

  it('offers only sections of visible channels, never the channel\'s own', () => {
    seed([
      channel({ id: 'aa', name: 'alpha', section: 'mine' }),
      channel({ id: 'bb', name: 'beta', section: 'shown' }),
      channel({ id: 'cc', name: 'gamma', section: 'secret', hidden: true }),
    ]);
    renderSidebar();
    const menu = openMenu('alpha');
    expect(within(menu).queryByText('shown')).not.toBeNull();
    expect(within(menu).queryByText('secret')).toBeNull();
    expect(within(menu).queryByText('mine')).toBeNull();
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a click outside', () => fireEvent.click(screen.getByTestId('context-menu-layer'))],
    ['a right-click outside', () => fireEvent.contextMenu(screen.getByTestId('context-menu-layer'))],
  ])('closes on %s', (_label, close) => {
    seed([channel({ id: 'aa', name: 'alpha' })]);
    renderSidebar();
    openMenu('alpha');
    close();
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('stays inside the window', () => {
    seed([channel({ id: 'aa', name: 'alpha' })]);
    renderSidebar();
    const menu = openMenu('alpha', window.innerWidth - 5, window.innerHeight - 5);
    expect(menu.style.left).toBe(`${window.innerWidth - 240}px`);
    expect(menu.style.top).toBe(`${window.innerHeight - 320}px`);
  });
});
