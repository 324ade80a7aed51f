import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeFetch } from '../api/fakeFetch';
import { AppRoot } from './AppRoot';
import { secureStore } from './secureStore';
import { preloadShellModules, setShellModulesLoader, shellModulesReady } from './shellModules';
import { cancelSignIn } from './signIn';
import { URL_PLACEHOLDER } from './SignInScreen';
import { markDrawn } from './startupMarks';
import { installFakeVault } from './testing/fakeVault';

const NOW_S = 1_800_000_000;
const PROFILE = { id: 'u1', firstName: 'Ada', lastName: 'L', displayName: 'Ada Lovelace', email: 'ada@example.com' };
const STORED = {
  velnix_instance_url: 'localhost:3000',
  velnix_client_id: 'client-1',
  velnix_tokens: JSON.stringify({ accessToken: 'acc1', refreshToken: 'ref1', expiresAt: NOW_S + 3600 }),
};

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let answerProfile: () => void;

function setUp(records: Record<string, string>) {
  const vault = installFakeVault({ records });
  vault.host
    .on('app.version', () => '0.6.23')
    .on('start_oauth_server', () => 51234)
    .on('poll_oauth_callback', () => '')
    .on('shell.open', () => null);
  const profile = deferred();
  answerProfile = profile.resolve;
  installFakeFetch(async (call) => {
    if (call.url.endsWith('/velnix/api/v1/me')) {
      await profile.promise;
      return new Response(JSON.stringify(PROFILE));
    }
    if (call.url.endsWith('/oauth_config')) return new Response(JSON.stringify({ clientId: 'client-1' }));
    return new Response('', { status: 404 });
  });
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

const field = () => screen.queryByPlaceholderText(URL_PLACEHOLDER);

beforeEach(() => {
  vi.useFakeTimers({ now: NOW_S * 1000 });
  localStorage.clear();
  secureStore.reset();
  useAuthStore.getState().logout();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cancelSignIn();
  setShellModulesLoader(null);
  vi.useRealTimers();
});

describe('shell modules loaded on demand', () => {
  it('a stored session fetches them during the restore and keeps the loading screen until they are in', async () => {
    setUp(STORED);
    const modules = deferred();
    const load = vi.fn(() => modules.promise);
    setShellModulesLoader(load);
    render(<AppRoot />);
    await settle();
    // The restore still waits for the profile: the modules are already on their way.
    expect(load).toHaveBeenCalledTimes(1);
    answerProfile();
    await settle();
    // Signed in, modules not yet in: neither the shell nor a flash of the sign-in screen.
    expect(screen.getByText('Chargement...')).toBeTruthy();
    expect(field()).toBeNull();
    expect(screen.queryByTestId('signed-in-shell')).toBeNull();
    await act(async () => modules.resolve());
    await settle();
    expect(screen.getByTestId('signed-in-shell')).toBeTruthy();
    expect(screen.getByText('Ada Lovelace')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('without a stored URL nothing is fetched until a sign-in starts', async () => {
    setUp({});
    const load = vi.fn(() => Promise.resolve());
    setShellModulesLoader(load);
    render(<AppRoot />);
    await settle();
    expect(field()).toBeTruthy();
    expect(load).not.toHaveBeenCalled();
    fireEvent.change(field()!, { target: { value: 'localhost:3000' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    });
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('a failed load is logged and the shell still shows, so the user can sign out', async () => {
    setUp(STORED);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    setShellModulesLoader(() => Promise.reject(new Error('chunk missing')));
    answerProfile();
    render(<AppRoot />);
    await settle();
    expect(screen.getByTestId('signed-in-shell')).toBeTruthy();
    expect(error).toHaveBeenCalledWith('[init] shell modules failed to load:', expect.objectContaining({ message: 'chunk missing' }));
    expect(shellModulesReady()).toBe(true);
  });

  it('loads once however often it is asked', async () => {
    const load = vi.fn(() => Promise.resolve());
    setShellModulesLoader(load);
    expect(shellModulesReady()).toBe(false);
    await Promise.all([preloadShellModules(), preloadShellModules()]);
    await preloadShellModules();
    expect(load).toHaveBeenCalledTimes(1);
    expect(shellModulesReady()).toBe(true);
  });
});

describe('start-up marks', () => {
  afterEach(() => {
    delete window.webkit;
  });

  it('tell a timing host each view once, after it has been drawn', async () => {
    const posted: unknown[] = [];
    window.webkit = { messageHandlers: { velnixTiming: { postMessage: async (name) => void posted.push(name) } } };
    setUp({});
    render(<AppRoot />);
    // The steps of the start sequence are told as they are reached; views once drawn.
    const steps = ['vault-open', 'storage-read', 'restored', 'shell-modules'];
    const views = () => posted.filter((name) => !steps.includes(String(name)));
    expect(views()).toEqual([]);
    await settle();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(views()).toEqual(['loading', 'sign-in']);
    expect(posted).toContain('storage-read');
    markDrawn('sign-in');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(views()).toEqual(['loading', 'sign-in']);
    expect(new Set(posted).size).toBe(posted.length);
  });

  it('do nothing without the timing handler', async () => {
    const raf = vi.spyOn(window, 'requestAnimationFrame');
    markDrawn('only-here');
    expect(raf).not.toHaveBeenCalled();
  });
});
