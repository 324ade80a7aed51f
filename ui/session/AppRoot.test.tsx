import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeFetch, type FetchCall } from '../api/fakeFetch';
import { AppRoot, signInErrorText } from './AppRoot';
import { secureStore } from './secureStore';
import { registerSessionService } from './sessionServices';
import { cancelSignIn } from './signIn';
import { URL_PLACEHOLDER } from './SignInScreen';
import { installFakeVault, type FakeVault } from './testing/fakeVault';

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
let oauthConfig: () => Response | Promise<Response>;
let vault: FakeVault;
let calls: FetchCall[];
/** Authorization pages the browser was asked to open. */
let opened: string[];
/** What the next poll of the loopback listener answers. */
let captured: string;

function setUp(records: Record<string, string>, options: Parameters<typeof installFakeVault>[0] = {}) {
  vault = installFakeVault({ records, ...options });
  opened = [];
  captured = '';
  vault.host
    .on('app.version', () => '0.6.23')
    .on('start_oauth_server', () => 51234)
    .on('poll_oauth_callback', () => {
      const url = captured;
      captured = '';
      return url;
    })
    .on('shell.open', ({ path }) => {
      opened.push(String(path));
      return null;
    });
  me = () => json(PROFILE);
  oauthConfig = () => json({ clientId: 'client-1' });
  calls = installFakeFetch((call) => {
    if (call.url.endsWith('/velnix/api/v1/me')) return me();
    if (call.url.endsWith('/oauth_config')) return oauthConfig();
    if (call.url.endsWith('/oauth/token')) {
      return json({ access_token: 'acc-new', refresh_token: 'ref-new', created_at: NOW_S, expires_in: 7200 });
    }
    return new Response('', { status: 404 });
  }).calls;
}

/** The browser comes back to the loopback listener for the latest authorization page. */
function redirectBack() {
  const state = new URL(opened[opened.length - 1]).searchParams.get('state');
  captured = `http://127.0.0.1:51234/callback?code=the-code&state=${state}`;
}

/** The instance each signed-in shell was built for. */
function recordShellBaseUrls(): string[] {
  const baseUrls: string[] = [];
  unregisterProbe = registerSessionService({ name: 'test-probe', phase: 99, start: (session) => void baseUrls.push(session.baseUrl) });
  return baseUrls;
}
let unregisterProbe: (() => void) | null = null;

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
  unregisterProbe?.();
  unregisterProbe = null;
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

  it('a restore that ends after its bound builds the shell for the stored instance, not the edited field', async () => {
    const { velnix_client_id: _stored, ...withoutClient } = STORED;
    setUp(withoutClient);
    const baseUrls = recordShellBaseUrls();
    let answerConfig!: (r: Response) => void;
    oauthConfig = () => new Promise<Response>((resolve) => (answerConfig = resolve));
    await startRoot();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    fireEvent.change(field(), { target: { value: 'other.example' } });
    await act(async () => {
      answerConfig(json({ clientId: 'client-1' }));
    });
    await settle();
    expect(screen.getByText('Ada Lovelace')).toBeTruthy();
    expect(baseUrls).toEqual(['http://localhost:3000']);
    expect(calls.filter((c) => c.url.includes('other.example'))).toEqual([]);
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

  it('start, cancel and start again against a slow server: the second sign-in completes', async () => {
    setUp({});
    const baseUrls = recordShellBaseUrls();
    const configs: Array<() => void> = [];
    oauthConfig = () => new Promise<Response>((resolve) => configs.push(() => resolve(json({ clientId: 'client-1' }))));
    await startRoot();
    fireEvent.change(field(), { target: { value: 'localhost:3000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    await settle();
    expect(configs).toHaveLength(2);
    // The cancelled attempt's answer arrives first, then the current one's.
    await act(async () => configs[0]());
    await settle();
    await act(async () => configs[1]());
    await vi.waitFor(() => expect(opened).toHaveLength(1));
    await settle();
    expect(field().disabled).toBe(true);
    redirectBack();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    await settle();
    expect(screen.getByText('Ada Lovelace')).toBeTruthy();
    expect(baseUrls).toEqual(['http://localhost:3000']);
    expect(vault.host.calls.filter((c) => c.cmd === 'start_oauth_server')).toHaveLength(1);
  });

  it('a sign-out in a run whose vault was given up holds at the next start', async () => {
    // An earlier run left a session in the vault; this run's vault opens too late.
    let vaultDelay = 5_000;
    setUp(STORED, { initialize: () => new Promise((resolve) => setTimeout(resolve, vaultDelay)) });
    localStorage.setItem('velnix:velnix_instance_url', 'localhost:3000');
    const { unmount } = render(<AppRoot />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
    await settle();
    expect(secureStore.vaultDisabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Se connecter' }));
    await vi.waitFor(() => expect(opened).toHaveLength(1));
    redirectBack();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    await settle();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Se déconnecter' }));
    });
    await settle();
    expect(field().value).toBe('localhost:3000');
    unmount();

    // Next start, the vault opens at once.
    vaultDelay = 0;
    secureStore.reset();
    await startRoot();
    expect(screen.queryByTestId('signed-in-shell')).toBeNull();
    expect(field().value).toBe('localhost:3000');
    expect(vault.records.has('velnix_tokens')).toBe(false);
    expect(calls.filter((c) => c.headers.Authorization === 'Bearer acc1')).toEqual([]);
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
