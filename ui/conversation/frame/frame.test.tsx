import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import { RealtimeContext, type RealtimeContextValue } from '../../realtime/RealtimeProvider';
import { channel } from '../../realtime/testing/fixtures';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';
import { BASE, fakeInstance } from '../channel/fakeInstance';
import { channelIdFromPath, draftChannelIds, windowTitle } from './address';
import { AppFrame } from './AppFrame';
import { FrameLayout } from './FrameLayout';
import { measureViewportHeight, SETTLE_MS } from './useViewportHeight';

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'a@example.test' };
let navigateTo: NavigateFunction = () => {};

function NavigateProbe() {
  const navigate = useNavigate();
  useEffect(() => {
    navigateTo = navigate;
  });
  return null;
}

function renderFrame(entries: string[], index = entries.length - 1, routes: Parameters<typeof fakeInstance>[0] = {}) {
  const { client } = fakeInstance({
    'GET /channels/aa/active_project': { project: null },
    'GET /channels/bb/active_project': { project: null },
    ...routes,
  });
  return render(
    <ApiProvider client={client} baseUrl={BASE}>
      <MemoryRouter initialEntries={entries} initialIndex={index}>
        <FrameLayout currentUser={me} onSignOut={() => {}} version="1.0" />
        <NavigateProbe />
        <PathProbe />
      </MemoryRouter>
    </ApiProvider>,
  );
}

let path = '';
function PathProbe() {
  path = useLocation().pathname;
  return null;
}

beforeEach(() => {
  useAppStore.getState().reset();
  localStorage.clear();
  document.title = '';
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('addresses and titles', () => {
  it.each([
    ['/channels/0a1b-2c', '0a1b-2c'],
    ['/channels/abc/thread', 'abc'],
    ['/channels/ABC', null],
    ['/unread', null],
    ['/', null],
  ])('reads the channel of %s as %s', (address, id) => {
    expect(channelIdFromPath(address)).toBe(id);
  });

  it.each([
    [{ name: 'general', channelType: 'public' }, '# general — Velnix'],
    [{ name: 'secret', channelType: 'private' }, '# secret — Velnix'],
    [{ name: 'run', channelType: 'mission' }, '# run — Velnix'],
    [{ name: 'Bob', channelType: 'direct' }, 'Bob — Velnix'],
    [{ name: 'Bail', channelType: 'project' }, 'Bail — Velnix'],
    [null, 'Velnix'],
  ])('titles the window for %o as "%s"', (ch, title) => {
    expect(windowTitle(ch)).toBe(title);
  });

  it('collects the channels holding drafts, thread drafts included, each once', () => {
    expect(
      draftChannelIds({
        velnix_draft_ab12: 'x',
        'velnix_draft_ab12_thread_99': 'y',
        'velnix_draft_cd-34': 'z',
        velnix_draft_XYZ: 'no',
        other_key: 'no',
      }).sort(),
    ).toEqual(['ab12', 'cd-34']);
  });

  it.each([
    [{ visualViewport: { height: 640.6 }, innerHeight: 900 }, 641],
    [{ visualViewport: undefined, innerHeight: 900 }, 900],
    [{ visualViewport: { height: 0 }, innerHeight: 900 }, null],
    [{ visualViewport: { height: Number.NaN }, innerHeight: 900 }, null],
  ])('measures the viewport %o as %s', (win, expected) => {
    vi.stubGlobal('visualViewport', win.visualViewport);
    vi.stubGlobal('innerHeight', win.innerHeight);
    expect(measureViewportHeight()).toBe(expected);
  });
});

describe('routes', () => {
  it('shows the home view while there is no channel; its button ends back home', async () => {
    renderFrame(['/']);
    const page = within(screen.getByRole('main'));
    expect(page.getByText('velnix')).toBeTruthy();
    expect(page.getByText('Aucun message. Démarrez la conversation !')).toBeTruthy();
    fireEvent.click(page.getByText('Parcourir les canaux'));
    await waitFor(() => expect(path).toBe('/'));
    expect(page.getByText('velnix')).toBeTruthy();
  });

  it.each(['/browse', '/nowhere/at/all', '/channels'])('replaces the unknown address %s by "/"', async (address) => {
    renderFrame([address]);
    await waitFor(() => expect(path).toBe('/'));
  });

  it('lands on the first channel, replacing the home entry in the history', async () => {
    useAppStore.getState().setChannels([channel({ id: 'aa', name: 'general' }), channel({ id: 'bb' })]);
    renderFrame(['/unread', '/']);
    await waitFor(() => expect(path).toBe('/channels/aa'));
    act(() => navigateTo(-1));
    await waitFor(() => expect(path).toBe('/unread'));
  });

  it('draws the unread and drafts pages for /unread and /drafts', () => {
    renderFrame(['/unread']);
    expect(screen.getByRole('heading', { name: 'Messages non lus' })).toBeTruthy();
    act(() => navigateTo('/drafts'));
    expect(screen.getByRole('heading', { name: 'Brouillons' })).toBeTruthy();
  });

  it('titles the window after the channel shown', async () => {
    useAppStore.getState().setChannels([channel({ id: 'aa', name: 'general' }), channel({ id: 'bb', name: 'Bob', channelType: 'direct' })]);
    const view = renderFrame(['/channels/bb']);
    await waitFor(() => expect(document.title).toBe('Bob — Velnix'));
    act(() => navigateTo('/channels/aa'));
    await waitFor(() => expect(document.title).toBe('# general — Velnix'));
    act(() => navigateTo('/unread'));
    await waitFor(() => expect(document.title).toBe('Velnix'));
    act(() => navigateTo('/channels/aa'));
    await waitFor(() => expect(document.title).toBe('# general — Velnix'));
    view.unmount();
    expect(document.title).toBe('Velnix');
  });

  it('follows the address in the fragment', async () => {
    window.location.hash = '#/unread';
    const { client } = fakeInstance({});
    render(
      <ApiProvider client={client} baseUrl={BASE}>
        <AppFrame currentUser={me} onSignOut={() => {}} version="1.0" />
      </ApiProvider>,
    );
    expect(screen.getByRole('heading', { name: 'Messages non lus' })).toBeTruthy();
    window.location.hash = '';
  });
});

describe('frame', () => {
  it('toggles the search dialog with Command-K and Control-K, preventing the default', () => {
    renderFrame(['/']);
    const field = () => screen.queryByPlaceholderText('Rechercher des messages, fichiers, personnes...');
    expect(fireEvent.keyDown(window, { key: 'k', metaKey: true })).toBe(false);
    // Drawn into the frame's own dialog host, its last element.
    const host = document.getElementById('modal-portal')!;
    expect(host.contains(field())).toBe(true);
    expect(host.parentElement?.lastElementChild).toBe(host);
    expect(fireEvent.keyDown(window, { key: 'K', ctrlKey: true })).toBe(false);
    expect(field()).toBeNull();
    expect(fireEvent.keyDown(window, { key: 'k' })).toBe(true);
    expect(field()).toBeNull();
    fireEvent.click(screen.getByText('Rechercher dans les conversations'));
    expect(field()).not.toBeNull();
  });

  it('gives the sidebar the channels, the current channel and the draft channels from storage', async () => {
    localStorage.setItem('velnix_draft_aa', 'unsent');
    useAppStore.getState().setChannels([channel({ id: 'aa', name: 'general' })]);
    renderFrame(['/channels/aa']);
    const sidebar = screen.getByTestId('sidebar');
    const row = await waitFor(() => within(sidebar).getByRole('link', { name: /general/ }));
    expect(row.getAttribute('aria-current')).toBe('page');
    await waitFor(() => expect(within(row).getByText('Brouillon')).toBeTruthy());
  });

  it('follows the visible height, again once things settle, and lets go when it goes away', () => {
    vi.useFakeTimers();
    vi.stubGlobal('visualViewport', undefined);
    vi.stubGlobal('innerHeight', 700);
    const view = renderFrame(['/']);
    const frame = screen.getByTestId('app-frame');
    expect(frame.style.height).toBe('700px');
    vi.stubGlobal('innerHeight', 500);
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(frame.style.height).toBe('500px');
    vi.stubGlobal('innerHeight', 450);
    act(() => vi.advanceTimersByTime(SETTLE_MS));
    expect(frame.style.height).toBe('450px');
    const removed = vi.spyOn(window, 'removeEventListener');
    view.unmount();
    expect(removed.mock.calls.map((c) => c[0])).toEqual(expect.arrayContaining(['resize', 'orientationchange', 'pageshow']));
  });

  it('opens the user menu from the rail, closes it on a press outside, and offers presence', async () => {
    const performed: string[] = [];
    let released = false;
    const realtime = {
      transport: {
        subscribe: () => ({
          onReceived: () => {},
          perform: (action: string) => performed.push(action),
          unsubscribe: () => {
            released = true;
          },
        }),
        onReestablished: () => () => {},
      },
      subscribeToChannel: () => ({}),
    } as unknown as RealtimeContextValue;
    const { client } = fakeInstance({});
    const view = render(
      <ApiProvider client={client} baseUrl={BASE}>
        <RealtimeContext.Provider value={realtime}>
          <MemoryRouter>
            <FrameLayout currentUser={me} onSignOut={() => {}} version="2.1" />
          </MemoryRouter>
        </RealtimeContext.Provider>
      </ApiProvider>,
    );
    const rail = within(screen.getByTestId('navigation-rail')).getByTitle('Alice');
    fireEvent.click(rail);
    fireEvent.mouseDown(await screen.findByText('velnix v2.1'));
    expect(screen.getByText('velnix v2.1')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    fireEvent.click(document.body);
    expect(screen.queryByText('velnix v2.1')).toBeNull();
    // The rail's own button toggles: a press on it while open closes, and stays closed.
    fireEvent.click(rail);
    expect(screen.getByText('velnix v2.1')).toBeTruthy();
    fireEvent.mouseDown(rail);
    fireEvent.click(rail);
    expect(screen.queryByText('velnix v2.1')).toBeNull();
    fireEvent.mouseDown(rail);
    fireEvent.click(rail);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Se mettre absent' }));
    expect(performed).toEqual(['set_away']);
    expect(screen.queryByText('velnix v2.1')).toBeNull();
    view.unmount();
    expect(released).toBe(true);
  });

  it('hands a new avatar from settings to the rail', async () => {
    renderFrame(['/'], 0, { 'PATCH /me': { ...me, avatarUrl: '/avatars/new.png' } });
    const rail = screen.getByTestId('navigation-rail');
    expect(rail.querySelector('img')).toBeNull();
    fireEvent.click(within(rail).getByRole('button', { name: 'Paramètres' }));
    const photo = new File(['png'], 'me.png', { type: 'image/png' });
    fireEvent.change(screen.getByTestId('photo-chooser'), { target: { files: [photo] } });
    await waitFor(() => expect(rail.querySelector('img')?.getAttribute('src')).toBe(`${BASE}/avatars/new.png`));
  });
});
