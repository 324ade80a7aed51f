import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeFetch } from '../api/fakeFetch';
import { AppRoot, signInErrorText } from './AppRoot';
import { secureStore } from './secureStore';
import { cancelSignIn } from './signIn';
import { URL_PLACEHOLDER } from './SignInScreen';
import { installFakeVault, type FakeVault } from './testing/fakeVault';

// The start sequence runs at once here; waiting for the first frame is tested on its own.
vi.mock('./firstFrame', () => ({ afterFirstFrame: () => Promise.resolve() }));

const NOW_S = 1_800_000_000;
const PROFILE = { id: 'u1', firstName: 'Ada', lastName: 'L', displayName: 'Ada Lovelace', email: 'ada@example.com' };
const STORED = {
  velnix_instance_url: 'localhost:3000',
  velnix_client_id: 'client-1',
  velnix_server_history: '["localhost:3000","https://b.example"]',
  velnix_tokens: JSON.stringify({ accessToken: 'acc1', refreshToken: 'ref1', expiresAt: NOW_S + 3600 }),
};

function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status });
}

let me: () => Response | Promise<Response>;
let vault: FakeVault;

function setUp(records: Record<string, string>, options: Parameters<typeof installFakeVault>[0] = {}) {
  vault = installFakeVault({ records, ...options });
  vault.host
    .on('app.version', () => '0.6.23')
    .on('start_oauth_server', () => 51234)
    .on('poll_oauth_callback', () => '')
    .on('shell.open', () => null);
  me = () => json(PROFILE);
  installFakeFetch((call) => {
    if (call.url.endsWith('/velnix/api/v1/me')) return me();
    if (call.url.endsWith('/oauth_config')) return json({ clientId: 'client-1' });
    return new Response('', { status: 404 });
  });
}

/** Lets every pending promise chain (host, fetch, vault) run, without moving the clock. */
async function settle() {
  await act(async () => {
    for (let i = 0; i < 30; i++) await vi.advanceTimersByTimeAsync(0);
  });
}

async function startRoot() {
  render(<AppRoot />);
  await settle();
}

const field = () => screen.getByPlaceholderText(URL_PLACEHOLDER) as HTMLInputElement;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW_S * 1000 });
  localStorage.clear();
  secureStore.reset();
  useAuthStore.getState().logout();
  delete window.__VELNIX_DEV_INSTANCE_URL__;
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cancelSignIn();
  vi.useRealTimers();
});

describe('application root start sequence', () => {
  it('without a stored URL shows the sign-in screen, empty field, no chips, no restore', async () => {
    setUp({});
    render(<AppRoot />);
    expect(screen.getByText('Chargement...')).toBeTruthy();
    await settle();
    expect(field().value).toBe('');
    expect(screen.queryByTestId('server-history')).toBeNull();
    expect(console.log).toHaveBeenCalledWith('[init] stored url:', '', 'history:', []);
    expect(console.log).not.toHaveBeenCalledWith('[init] session restored:', expect.anything());
  });

  it('prefills the development instance when nothing is stored', async () => {
    setUp({});
    window.__VELNIX_DEV_INSTANCE_URL__ = 'http://127.0.0.1:3999';
    await startRoot();
    expect(field().value).toBe('http://127.0.0.1:3999');
  });

  it('restores a stored session and shows the signed-in shell with the user', async () => {
    setUp(STORED);
    await startRoot();
    expect(screen.getByTestId('signed-in-shell')).toBeTruthy();
    expect(screen.getByText('Ada Lovelace')).toBeTruthy();
    expect(screen.getByText('velnix 0.6.23')).toBeTruthy();
  });

  it('storage slower than 5 s: warning and an empty sign-in screen', async () => {
    setUp(STORED);
    // Nothing in the mirror: the reads wait for a vault that never answers.
    vi.spyOn(secureStore, 'openVault').mockReturnValue(new Promise(() => {}));
    render(<AppRoot />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4_999);
    });
    expect(screen.getByText('Chargement...')).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(field().value).toBe('');
    expect(console.warn).toHaveBeenCalledWith('[init] storage error:', expect.objectContaining({ message: 'timeout' }));
  });

  it('restore slower than 10 s shows sign-in, then a late success shows the shell', async () => {
    setUp(STORED);
    let answerMe!: (r: Response) => void;
    me = () => new Promise<Response>((resolve) => (answerMe = resolve));
    await startRoot();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(console.warn).toHaveBeenCalledWith('[init] session restore failed:', expect.objectContaining({ message: 'timeout' }));
    // The stored tokens are in the store while the profile is on its way: the shell shows at once.
    expect(screen.getByTestId('signed-in-shell')).toBeTruthy();
    expect(screen.getByText('Utilisateur')).toBeTruthy();
    await act(async () => {
      answerMe(json(PROFILE));
    });
    await settle();
    expect(screen.getByText('Ada Lovelace')).toBeTruthy();
  });

  it('restore slower than 10 s that fails late ends on the sign-in screen', async () => {
    setUp(STORED);
    let answerMe!: (r: Response) => void;
    me = () => new Promise<Response>((resolve) => (answerMe = resolve));
    await startRoot();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    await act(async () => {
      answerMe(json({}, 401));
    });
    await settle();
    expect(field().value).toBe('localhost:3000');
    expect(vault.records.has('velnix_tokens')).toBe(false);
  });
});

describe('application root sign-in and sign-out', () => {
  it('an empty URL shows the error and starts nothing', async () => {
    setUp({});
    await startRoot();
    fireEvent.change(field(), { target: { value: '   ' } });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe("Veuillez entrer l'URL de votre instance");
    expect(vault.host.calls.some((c) => c.cmd === 'start_oauth_server')).toBe(false);
  });

  it('starts the sign-in, waits, and cancel returns to idle', async () => {
    setUp({});
    await startRoot();
    fireEvent.change(field(), { target: { value: '  localhost:3000 ' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    });
    // PKCE hashing goes through WebCrypto, which settles on its own schedule, not on timers.
    await vi.waitFor(() => expect(vault.host.calls.some((c) => c.cmd === 'shell.open')).toBe(true));
    await settle();
    expect(field().disabled).toBe(true);
    expect(JSON.parse(localStorage.getItem('velnix:velnix_server_history')!)).toEqual(['localhost:3000']);
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(field().disabled).toBe(false);
    const polls = vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback').length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    expect(vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback').length).toBe(polls);
  });

  it('a start failure shows the host error and returns to idle', async () => {
    setUp({});
    vault.host.on('start_oauth_server', () => {
      throw new Error('Address already in use');
    });
    await startRoot();
    fireEvent.change(field(), { target: { value: 'localhost:3000' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    });
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Address already in use');
    expect(field().disabled).toBe(false);
  });

  it('sign-out shows the sign-in screen with the same URL and chips and no stored tokens', async () => {
    setUp(STORED);
    await startRoot();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Se déconnecter' }));
    });
    await settle();
    expect(field().value).toBe('localhost:3000');
    expect(field().disabled).toBe(false);
    expect(screen.getAllByRole('button', { pressed: true }).map((b) => b.textContent)).toEqual(['localhost:3000']);
    expect(vault.records.has('velnix_tokens')).toBe(false);
    expect(vault.records.get('velnix_instance_url')).toBe('localhost:3000');
  });

  it.each([
    [new Error('boom'), 'boom'],
    ['plain text', 'plain text'],
    [new Error(''), 'Erreur de connexion'],
    ['', 'Erreur de connexion'],
    [undefined, 'Erreur de connexion'],
  ])('error text of %s is %s', (failure, text) => {
    expect(signInErrorText(failure)).toBe(text);
  });
});
