import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useApi } from '../api/context';
import { useAuthStore } from '../api/authStore';
import { installFakeHost } from '../bridge/fake';
import { currentUserFrom } from './currentUser';
import { registerSessionService, registerSessionView, registerSignOutReset, SESSION_PHASES } from './sessionServices';
import { SignedInShell, useSession, useSessionService } from './SignedInShell';

describe('current user', () => {
  it.each([
    [{ displayName: 'Ada L', email: 'a@x' }, 'Ada L'],
    [{ displayName: '', email: 'a@x' }, 'a@x'],
    [{ displayName: '', email: '' }, 'Utilisateur'],
  ])('%j is shown as %s', (fields, shown) => {
    const user = { id: 'u1', firstName: 'A', lastName: 'L', ...fields };
    expect(currentUserFrom(user).displayName).toBe(shown);
  });

  it('is empty but usable before the profile arrives', () => {
    expect(currentUserFrom(null)).toMatchObject({ id: '', email: '', displayName: 'Utilisateur' });
  });
});

describe('signed-in shell lifetime', () => {
  const removals: Array<() => void> = [];
  beforeEach(() => {
    installFakeHost({ 'app.version': () => '1.2.3' });
    useAuthStore.getState().setTokens('acc', 'ref');
  });
  afterEach(() => {
    removals.splice(0).forEach((remove) => remove());
    useAuthStore.getState().logout();
  });

  it('starts services in phase order, stops them in order, then finalizes', async () => {
    const log: string[] = [];
    const service = (name: string, phase: number) =>
      removals.push(
        registerSessionService({
          name,
          phase,
          start: (session) => {
            log.push(`start ${name} ${session.baseUrl} prev=${String(session.serviceValue('transport') ?? '-')}`);
            return { value: `${name}-value`, stop: () => log.push(`stop ${name}`), finalize: () => log.push(`final ${name}`) };
          },
        }),
      );
    service('loader', SESSION_PHASES.loader);
    service('transport', SESSION_PHASES.transport);
    service('presence', SESSION_PHASES.presence);
    removals.push(registerSignOutReset(() => log.push('reset')));

    let seen: unknown;
    function Probe() {
      seen = [useSessionService<string>('transport'), useSession().baseUrl, useApi().baseUrl];
      return null;
    }
    removals.push(registerSessionView({ name: 'probe', order: 1, Component: Probe }));

    const { unmount } = render(<SignedInShell user={null} instanceUrl="localhost:3000/" onSignOut={() => {}} />);
    await act(async () => {});
    expect(log).toEqual([
      'start transport http://localhost:3000 prev=-',
      'start presence http://localhost:3000 prev=transport-value',
      'start loader http://localhost:3000 prev=transport-value',
    ]);
    expect(seen).toEqual(['transport-value', 'http://localhost:3000', 'http://localhost:3000']);
    expect(screen.getByText('velnix 1.2.3')).toBeTruthy();

    log.length = 0;
    useAuthStore.getState().logout();
    unmount();
    expect(log).toEqual([
      'stop transport',
      'stop presence',
      'stop loader',
      'final transport',
      'final presence',
      'final loader',
      'reset',
    ]);
  });

  it('a failing service start does not end the shell', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    removals.push(
      registerSessionService({
        name: 'broken',
        phase: 10,
        start: () => {
          throw new Error('no socket');
        },
      }),
    );
    render(<SignedInShell user={{ id: 'u', firstName: '', lastName: '', displayName: 'Bea', email: '' }} instanceUrl="x" onSignOut={() => {}} />);
    expect(screen.getByText('Bea')).toBeTruthy();
  });
});
