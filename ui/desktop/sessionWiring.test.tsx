import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeHost, type FakeHost } from '../bridge/fake';
import { REALTIME_SERVICE } from '../realtime/sessionWiring';
import { registerSessionService, SESSION_PHASES } from '../session/sessionServices';
import { SignedInShell } from '../session/SignedInShell';
import { useAppStore } from '../state/appStore';
import { installDesktopSession } from './sessionWiring';

const ME = 'aaaa-0001';
const listeners = new Set<(m: unknown) => void>();
const transport = { onMessage: (cb: (m: unknown) => void) => listeners.add(cb), offMessage: (cb: (m: unknown) => void) => listeners.delete(cb) };

let host: FakeHost;
const removals: Array<() => void> = [];

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  listeners.clear();
  useAppStore.getState().reset();
  host = installFakeHost({
    'app.version': () => '0.6.23',
    'notification.is_permission_granted': () => true,
    'notification.notify': () => null,
    'window.set_badge_count': () => null,
    'updater.check': () => ({ version: '0.7.0', currentVersion: '0.6.23', date: null, body: null }),
  });
  useAuthStore.getState().setTokens('acc', 'ref');
  removals.push(
    registerSessionService({ name: REALTIME_SERVICE, phase: SESSION_PHASES.transport, start: () => ({ value: transport }) }),
    installDesktopSession(),
  );
});

afterEach(() => {
  cleanup();
  removals.splice(0).forEach((remove) => remove());
  useAuthStore.getState().logout();
  host.uninstall();
  vi.restoreAllMocks();
});

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe('desktop integration in the signed-in shell', () => {
  it('notifies, badges and offers the update while the session lives, and lets go when it ends', async () => {
    const user = { id: ME, displayName: 'Moi', email: 'moi@x', firstName: 'M', lastName: 'O' };
    const view = render(<SignedInShell user={user as never} instanceUrl="https://velnix.example" onSignOut={() => {}} />);
    await screen.findByText('Nouvelle version disponible');
    expect(screen.getByText("La version 0.7.0 d'Velnix est prête à être installée.")).toBeTruthy();

    await act(async () => {
      listeners.forEach((cb) =>
        cb({ type: 'unread_update', channelId: 'c1', count: 1, notification: { senderId: 'bbbb-0002', senderName: 'Julien', content: 'Salut' } }),
      );
      useAppStore.getState().setUnreadCount('c1', 3);
    });
    expect(calls('notification.notify')).toEqual([{ title: 'Julien', body: 'Salut' }]);
    expect(calls('window.set_badge_count')).toEqual([{ count: 3 }]);

    view.unmount();
    expect(listeners.size).toBe(0);
    expect(calls('window.set_badge_count')).toEqual([{ count: 3 }, { count: null }]);
  });
});
