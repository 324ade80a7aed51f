import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeFetch, type FetchCall } from '../api/fakeFetch';
import { secureStore } from './secureStore';
import { isExpiring, proactiveRefresh, refreshThroughStoredClient, restoreSession, signOut } from './session';
import { registerSignOutReset } from './sessionServices';
import { installFakeVault, type FakeVault } from './testing/fakeVault';

const NOW_S = 1_800_000_000;
const PROFILE = { id: 'u1', firstName: 'Ada', lastName: 'L', displayName: 'Ada L', email: 'ada@example.com' };

function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status });
}

type Answer = Response | Promise<Response> | 'network';

interface Server {
  vault: FakeVault;
  calls: FetchCall[];
  token: () => Answer;
  me: () => Answer;
}

function answer(a: Answer): Response | Promise<Response> {
  if (a === 'network') return Promise.reject(new TypeError('Load failed'));
  return a;
}

function setUp(records: Record<string, string>): Server {
  const server: Server = {
    vault: installFakeVault({ records }),
    calls: [],
    token: () => json({ access_token: 'acc2', refresh_token: 'ref2', created_at: NOW_S, expires_in: 7200 }),
    me: () => json(PROFILE),
  };
  server.calls = installFakeFetch((call) => {
    if (call.url.endsWith('/oauth/token')) return answer(server.token());
    if (call.url.endsWith('/velnix/api/v1/me')) return answer(server.me());
    if (call.url.endsWith('/oauth_config')) return json({ clientId: 'fetched-client' });
    return new Response('', { status: 404 });
  }).calls;
  return server;
}

function tokens(expiresAt: unknown): string {
  return JSON.stringify({ accessToken: 'acc1', refreshToken: 'ref1', expiresAt });
}

const tokenCalls = (s: Server) => s.calls.filter((c) => c.url.endsWith('/oauth/token'));

beforeEach(() => {
  vi.useFakeTimers({ now: NOW_S * 1000 });
  localStorage.clear();
  secureStore.reset();
  useAuthStore.getState().logout();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.useRealTimers());

describe('expiry rule', () => {
  it.each([
    [undefined, false, 'absent'],
    ['', false, 'empty'],
    ['soon', false, 'not a number'],
    [NOW_S + 300, false, 'exactly at the margin'],
    [NOW_S + 301, true, 'just outside the margin'],
    [String(NOW_S + 1000), true, 'a numeric text far away'],
    [NOW_S - 10, false, 'already expired'],
  ] as Array<[unknown, boolean, string]>)('expiresAt %s → fresh=%s (%s)', (expiresAt, fresh) => {
    expect(isExpiring(expiresAt, NOW_S)).toBe(!fresh);
  });
});

describe('restore', () => {
  const stored = (expiresAt: unknown, extra: Record<string, string> = {}) => ({
    velnix_tokens: tokens(expiresAt),
    velnix_client_id: 'client-1',
    ...extra,
  });

  it('answers false without stored tokens and contacts nobody', async () => {
    const s = setUp({ velnix_client_id: 'c' });
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(false);
    expect(s.calls).toHaveLength(0);
  });

  it.each([
    [NOW_S + 30, true],
    [NOW_S + 100, false],
    ['not-a-number', false],
  ])('a record expiring at %s is renewed: %s', async (expiresAt, renewed) => {
    const s = setUp(stored(expiresAt));
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(true);
    expect(tokenCalls(s)).toHaveLength(renewed ? 1 : 0);
    expect(useAuthStore.getState().accessToken).toBe(renewed ? 'acc2' : 'acc1');
    expect(s.calls.find((c) => c.url.endsWith('/me'))?.headers.Authorization).toBe(renewed ? 'Bearer acc2' : 'Bearer acc1');
    expect(useAuthStore.getState().user?.id).toBe('u1');
    if (renewed) {
      expect(JSON.parse(s.vault.records.get('velnix_tokens')!)).toEqual({ accessToken: 'acc2', refreshToken: 'ref2', expiresAt: NOW_S + 7200 });
      expect(JSON.parse(String(tokenCalls(s)[0].body))).toEqual({ grant_type: 'refresh_token', refresh_token: 'ref1', client_id: 'client-1' });
    }
  });

  it.each([
    ['a rejected refresh', { token: () => json({}, 401) }, false],
    ['a refresh without network', { token: () => 'network' as const }, true],
    ['a refresh answered 500', { token: () => json({}, 500) }, true],
    ['a profile answered 401', { me: () => json({}, 401) }, false],
    ['a profile without network', { me: () => 'network' as const }, true],
  ])('%s signs out; stored tokens kept: %s', async (_label, overrides, kept) => {
    const s = setUp(stored(NOW_S + 10));
    if (!('token' in overrides)) s.vault.records.set('velnix_tokens', tokens(NOW_S + 9999));
    Object.assign(s, overrides);
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(false);
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect(s.vault.records.has('velnix_tokens')).toBe(kept);
  });

  it('restores from the same stored tokens on the next start once the network is back', async () => {
    const s = setUp(stored(NOW_S + 10));
    s.token = () => 'network';
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(false);
    secureStore.reset();
    s.token = () => json({ access_token: 'acc2', refresh_token: 'ref2', created_at: NOW_S, expires_in: 7200 });
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(true);
  });

  it('re-fetches a missing client identifier and stores it', async () => {
    const s = setUp({ velnix_tokens: tokens(NOW_S + 30) });
    expect(await restoreSession(useAuthStore, 'localhost:3000')).toBe(true);
    expect(s.vault.records.get('velnix_client_id')).toBe('fetched-client');
    expect(JSON.parse(String(tokenCalls(s)[0].body)).client_id).toBe('fetched-client');
  });

  it('a restore still waiting when a sign-in completes leaves that session in place', async () => {
    const s = setUp({ velnix_tokens: tokens(NOW_S + 9999) });
    let answerConfig!: (r: Response) => void;
    installFakeFetch((call) => {
      if (call.url.endsWith('/oauth_config')) return new Promise<Response>((resolve) => (answerConfig = resolve));
      s.calls.push(call);
      return json(PROFILE);
    });
    const beforeTokens = vi.fn();
    const restoring = restoreSession(useAuthStore, 'localhost:3000', { beforeTokens });
    await vi.advanceTimersByTimeAsync(0);
    useAuthStore.getState().setTokens('new-acc', 'new-ref');
    answerConfig(json({ clientId: 'client-1' }));
    expect(await restoring).toBe(false);
    expect(useAuthStore.getState().accessToken).toBe('new-acc');
    expect(beforeTokens).not.toHaveBeenCalled();
    expect(s.calls).toEqual([]);
  });

  it('tells just before it puts the stored tokens in place', async () => {
    setUp(stored(NOW_S + 9999));
    const seen: Array<string | null> = [];
    expect(await restoreSession(useAuthStore, 'localhost:3000', { beforeTokens: () => seen.push(useAuthStore.getState().accessToken) })).toBe(true);
    expect(seen).toEqual([null]);
  });

  it('a late restore does not sign out a session started meanwhile', async () => {
    const s = setUp(stored(NOW_S + 9999));
    let answerMe!: (r: Response) => void;
    s.me = () => new Promise<Response>((resolve) => (answerMe = resolve));
    const restoring = restoreSession(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(0);
    useAuthStore.getState().setTokens('new-acc', 'new-ref');
    answerMe(json({}, 401));
    expect(await restoring).toBe(false);
    expect(useAuthStore.getState().accessToken).toBe('new-acc');
  });
});

describe('refresh in the signed-in session', () => {
  function signedIn(records: Record<string, string>): Server {
    const s = setUp({ velnix_client_id: 'client-1', velnix_instance_url: 'localhost:3000', ...records });
    useAuthStore.getState().setTokens('acc1', 'ref1');
    return s;
  }

  it('a rejected refresh signs out; a network failure passes on and keeps the session', async () => {
    const s = signedIn({});
    s.token = () => 'network';
    await expect(refreshThroughStoredClient(useAuthStore, 'localhost:3000')).rejects.toThrow('Load failed');
    expect(useAuthStore.getState().accessToken).toBe('acc1');
    s.token = () => json({ error: 'invalid_grant' }, 400);
    expect(await refreshThroughStoredClient(useAuthStore, 'localhost:3000')).toBe(false);
    expect(useAuthStore.getState().accessToken).toBeNull();
  });

  it('drops an answer that arrives after sign-out', async () => {
    const s = signedIn({});
    let answerToken!: (r: Response) => void;
    s.token = () => new Promise<Response>((resolve) => (answerToken = resolve));
    const refreshing = refreshThroughStoredClient(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(0);
    await signOut(useAuthStore);
    answerToken(json({ access_token: 'late', refresh_token: 'late-r', created_at: NOW_S, expires_in: 60 }));
    expect(await refreshing).toBe(false);
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect(s.vault.records.has('velnix_tokens')).toBe(false);
  });

  it('a rejection of an already replaced refresh token keeps the newer session', async () => {
    const s = signedIn({});
    let answerToken!: (r: Response) => void;
    s.token = () => new Promise<Response>((resolve) => (answerToken = resolve));
    const refreshing = refreshThroughStoredClient(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(0);
    useAuthStore.getState().setTokens('acc3', 'ref3');
    answerToken(json({}, 400));
    expect(await refreshing).toBe(true);
    expect(useAuthStore.getState().accessToken).toBe('acc3');
  });

  it.each([
    ['expiring within 300 s', tokens(NOW_S + 100), true],
    ['without expiresAt', JSON.stringify({ accessToken: 'acc1', refreshToken: 'ref1' }), true],
    ['far from expiry', tokens(NOW_S + 3600), false],
  ])('proactive refresh of a record %s renews: %s', async (_label, record, renews) => {
    const s = signedIn({ velnix_tokens: record });
    expect(await proactiveRefresh(useAuthStore)).toBe(renews);
    expect(tokenCalls(s)).toHaveLength(renews ? 1 : 0);
  });

  it('proactive refresh runs through the given shared refresh and never fails', async () => {
    signedIn({ velnix_tokens: tokens(NOW_S + 100) });
    const shared = vi.fn().mockRejectedValue(new Error('offline'));
    expect(await proactiveRefresh(useAuthStore, shared)).toBe(false);
    expect(shared).toHaveBeenCalledTimes(1);
  });

  it('proactive refresh does nothing while signed out', async () => {
    const s = setUp({ velnix_tokens: tokens(NOW_S + 10), velnix_instance_url: 'x', velnix_client_id: 'c' });
    expect(await proactiveRefresh(useAuthStore)).toBe(false);
    expect(s.calls).toHaveLength(0);
  });
});

describe('sign-out', () => {
  it('clears memory, stored tokens and per-user stores, keeps the instance', async () => {
    const s = setUp({ velnix_tokens: tokens(1), velnix_instance_url: 'localhost:3000', velnix_client_id: 'c' });
    useAuthStore.getState().setTokens('a', 'r');
    useAuthStore.getState().setUser(PROFILE);
    const reset = vi.fn();
    const unregister = registerSignOutReset(reset);
    await signOut(useAuthStore);
    unregister();
    expect(useAuthStore.getState()).toMatchObject({ user: null, accessToken: null, refreshToken: null });
    expect(reset).toHaveBeenCalledTimes(1);
    expect([...s.vault.records.keys()].sort()).toEqual(['velnix_client_id', 'velnix_instance_url']);
    expect(s.calls).toHaveLength(0);
  });
});
