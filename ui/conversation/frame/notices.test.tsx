import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../../api/authStore';
import { ApiProvider } from '../../api/context';
import { installFakeFetch, jsonResponse, textResponse } from '../../api/fakeFetch';
import { installFakeHost } from '../../bridge/fake';
import { useLiveStatus } from '../../realtime/liveStatus';
import { installRealtimeSession } from '../../realtime/sessionWiring';
import { FakeSocket } from '../../realtime/testing/fakeSocket';
import { channel } from '../../realtime/testing/fixtures';
import { SignedInShell } from '../../session/SignedInShell';
import { useAppStore } from '../../state/appStore';
import { BASE, fakeInstance } from '../channel/fakeInstance';
import { FrameLayout } from './FrameLayout';
import { registerSessionFrame } from '../../session/sessionServices';
import { AppFrame } from './AppFrame';

const me = { id: 'u1', displayName: 'Alice', email: 'a@example.test' };

describe('signed in to an instance whose channel requests fail', () => {
  let instanceUp = false;
  let uninstall: () => void;

  beforeEach(() => {
    instanceUp = false;
    useAppStore.getState().reset();
    installFakeHost({ 'app.version': () => '1.0' });
    vi.stubGlobal('WebSocket', FakeSocket);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    installFakeFetch((call) => {
      if (call.url.endsWith('/oauth_config')) throw new TypeError('Load failed');
      if (!instanceUp) return textResponse('unavailable', 503);
      if (call.url.endsWith('/channels')) return jsonResponse({ channels: [channel({ id: 'c1', name: 'général' })] });
      if (call.url.endsWith('/directs')) return jsonResponse({ channels: [] });
      if (call.url.endsWith('/unread_counts')) return jsonResponse({ unreadCounts: {} });
      return textResponse('not found', 404);
    });
    const uninstallRealtime = installRealtimeSession();
    registerSessionFrame(AppFrame);
    uninstall = () => {
      uninstallRealtime();
      registerSessionFrame(null);
    };
    useAuthStore.getState().setTokens('acc', 'ref');
  });

  afterEach(() => {
    uninstall();
    useAuthStore.getState().logout();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('says that loading failed instead of showing an empty workspace, and retries', async () => {
    const { unmount } = render(<SignedInShell user={null} instanceUrl="https://i.example" onSignOut={() => {}} />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Impossible de charger les conversations.');
    expect(screen.queryByText('Aucun message. Démarrez la conversation !')).toBeNull();

    instanceUp = true;
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    await waitFor(() => expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['c1']));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    unmount();
  });
});

describe('reconnecting notice', () => {
  it('is shown while live updates are down past the liveness window, and goes when they are back', () => {
    useAppStore.getState().reset();
    const { client } = fakeInstance({});
    render(
      <ApiProvider client={client} baseUrl={BASE}>
        <MemoryRouter>
          <FrameLayout currentUser={me} onSignOut={() => {}} version="1.0" />
        </MemoryRouter>
      </ApiProvider>,
    );
    expect(screen.queryByText('Reconnexion…')).toBeNull();
    act(() => useLiveStatus.getState().setReconnecting(true));
    expect(screen.getByText('Reconnexion…').getAttribute('role')).toBe('status');
    act(() => useLiveStatus.getState().setReconnecting(false));
    expect(screen.queryByText('Reconnexion…')).toBeNull();
  });
});
