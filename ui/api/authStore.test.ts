import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from './authStore';
import type { UserProfile } from './types';

const user: UserProfile = {
  id: 'u-1',
  firstName: 'Ada',
  lastName: 'Lovelace',
  displayName: 'Ada',
  email: 'ada@example.org',
};

afterEach(() => useAuthStore.getState().logout());

describe('auth store', () => {
  it.each([
    [null, false],
    ['', false],
    ['tok', true],
  ])('isAuthenticated with access token %j is %s', (token, expected) => {
    useAuthStore.getState().setTokens(token, 'r');
    expect(useAuthStore.getState().isAuthenticated()).toBe(expected);
  });

  it('logout clears user and both tokens, and watchers are told of each change', () => {
    const watcher = vi.fn();
    const unsubscribe = useAuthStore.subscribe(watcher);
    useAuthStore.getState().setTokens('a', 'r');
    useAuthStore.getState().setUser(user);
    useAuthStore.getState().logout();
    unsubscribe();
    expect(watcher).toHaveBeenCalledTimes(3);
    expect(useAuthStore.getState()).toMatchObject({ user: null, accessToken: null, refreshToken: null });
  });

  it.each([
    { label: 'the held refresh token', held: 'r1', previous: 'r1', stored: true },
    { label: 'a refresh token already replaced', held: 'r2', previous: 'r1', stored: false },
    { label: 'a session signed out meanwhile', held: null, previous: 'r1', stored: false },
  ])('replaceTokens stores refreshed tokens only for $label', ({ held, previous, stored }) => {
    if (held) useAuthStore.getState().setTokens('old', held);
    const answer = useAuthStore.getState().replaceTokens(previous, 'new-a', 'new-r');
    expect(answer).toBe(stored);
    expect(useAuthStore.getState().accessToken).toBe(stored ? 'new-a' : held ? 'old' : null);
  });
});
