import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuthStore } from '../api/authStore';
import { installFakeFetch, type FetchCall } from '../api/fakeFetch';
import { normalizeInstanceUrl } from './normalize';
import { authorizationUrl, exchangeCode, fetchOAuthConfig, OAuthTokenError, refreshRequest } from './oauth';
import { base64Url, codeChallengeFor, createCodeVerifier, createState } from './pkce';
import { secureStore } from './secureStore';
import { cancelSignIn, startBrowserSignIn } from './signIn';
import { installFakeVault, type FakeVault } from './testing/fakeVault';

const BASE64URL = /^[A-Za-z0-9_-]+$/;

function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

describe('instance URL normalisation', () => {
  it.each([
    ['localhost:3000', 'http://localhost:3000'],
    ['127.0.0.1:8080', 'http://127.0.0.1:8080'],
    ['0.0.0.0:3000', 'http://0.0.0.0:3000'],
    ['192.168.1.20', 'http://192.168.1.20'],
    ['10.0.0.5:3000', 'http://10.0.0.5:3000'],
    ['velnix.example.com', 'https://velnix.example.com'],
    ['httpbin.example.com', 'https://httpbin.example.com'],
    ['http://a.example', 'http://a.example'],
    ['HTTPS://A.example', 'https://a.example'],
    ['Http://Velnix.Example.com:8443/Team/Path', 'http://velnix.example.com:8443/Team/Path'],
    ['Velnix.Example.COM', 'https://velnix.example.com'],
    ['LOCALHOST:3000', 'http://localhost:3000'],
    ['HTTPS://Ada:S3cret@Host.Example/X?Q=A', 'https://Ada:S3cret@host.example/X?Q=A'],
    ['https://a.example/', 'https://a.example'],
    ['https://a.example/team//', 'https://a.example/team'],
    ['localhost.evil.example', 'http://localhost.evil.example'],
  ])('%s → %s', (text, base) => {
    expect(normalizeInstanceUrl(text)).toBe(base);
  });
});

describe('PKCE values', () => {
  it('have the lengths and alphabet of base64url without padding', async () => {
    const verifier = createCodeVerifier();
    const challenge = await codeChallengeFor(verifier);
    const state = createState();
    expect(verifier).toMatch(BASE64URL);
    expect(verifier).toHaveLength(43);
    expect(challenge).toMatch(BASE64URL);
    expect(challenge).toHaveLength(43);
    expect(state).toMatch(BASE64URL);
    expect(state).toHaveLength(22);
    expect(createCodeVerifier()).not.toBe(verifier);
  });

  it('derive the challenge as base64url SHA-256 of the verifier (RFC 7636 example)', async () => {
    expect(await codeChallengeFor('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });

  it('encode with "-" and "_" in place of "+" and "/"', () => {
    expect(base64Url(new Uint8Array([0xfb, 0xff, 0xbf]))).toBe('-_-_');
    expect(base64Url(new Uint8Array([0xff]))).toBe('_w');
  });
});

describe('token endpoint requests', () => {
  const config = { baseUrl: 'https://i.example', clientId: 'cid', redirectUri: 'http://127.0.0.1:5/callback', scopes: 'read write' };

  it('exchange code sends the JSON body in order', async () => {
    const { calls } = installFakeFetch(() => json({ access_token: 'a', refresh_token: 'r', created_at: 1, expires_in: 2 }));
    expect((await exchangeCode(config, 'the-code', 'ver')).access_token).toBe('a');
    expect(calls[0].url).toBe('https://i.example/oauth/token');
    expect(calls[0].method).toBe('POST');
    expect(calls[0].headers['Content-Type']).toBe('application/json');
    expect(calls[0].body).toBe(
      '{"grant_type":"authorization_code","code":"the-code","client_id":"cid","redirect_uri":"http://127.0.0.1:5/callback","code_verifier":"ver"}',
    );
  });

  it.each([
    ['exchange', () => exchangeCode(config, 'c', 'v'), 'OAuth token exchange failed: 400'],
    ['refresh', () => refreshRequest(config, 'r'), 'Token refresh failed: 400'],
  ])('%s answered 400 fails with OAuthTokenError', async (_name, request, message) => {
    installFakeFetch(() => json({ error: 'invalid_grant' }, 400));
    const error = await request().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(OAuthTokenError);
    expect(error).toMatchObject({ name: 'OAuthTokenError', status: 400, message });
  });

  it('refresh sends grant, token and client', async () => {
    const { calls } = installFakeFetch(() => json({ access_token: 'a', refresh_token: 'r', created_at: 1, expires_in: 2 }));
    await refreshRequest(config, 'rt');
    expect(calls[0].body).toBe('{"grant_type":"refresh_token","refresh_token":"rt","client_id":"cid"}');
  });

  it('a token request without answer is aborted after 30 s', async () => {
    vi.useFakeTimers();
    installFakeFetch(() => new Promise<Response>(() => {}));
    const pending = refreshRequest(config, 'r').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await pending).toMatchObject({ name: 'AbortError' });
    vi.useRealTimers();
  });

  it('configuration fetch fails with the French text on an error status', async () => {
    const { calls } = installFakeFetch(() => new Response('nope', { status: 503 }));
    await expect(fetchOAuthConfig('velnix.example.com')).rejects.toThrow('Impossible de récupérer la configuration OAuth');
    expect(calls[0].url).toBe('https://velnix.example.com/velnix/api/v1/oauth_config');
  });
});

describe('authorization URL', () => {
  it('carries the parameters in order, form-encoded', () => {
    const url = authorizationUrl(
      { baseUrl: 'http://localhost:3000', clientId: 'c id', redirectUri: 'http://127.0.0.1:4321/callback', scopes: 'read write' },
      'CHAL',
      'STATE',
    );
    expect(url).toBe(
      'http://localhost:3000/oauth/authorize?client_id=c+id&redirect_uri=http%3A%2F%2F127.0.0.1%3A4321%2Fcallback' +
        '&response_type=code&scope=read+write&code_challenge=CHAL&code_challenge_method=S256&state=STATE',
    );
  });
});

// ---- the browser sign-in ------------------------------------------------------------------

const PROFILE = { id: 'u1', firstName: 'Ada', lastName: 'L', displayName: 'Ada L', email: 'ada@example.com' };

interface Harness {
  vault: FakeVault;
  calls: FetchCall[];
  opened: string[];
  callbacks: string[];
  tokenStatus: number;
  /** When set, answers the configuration and token requests instead of answering at once. */
  slow: { config?: Array<() => void>; token?: Array<() => void> };
}

function later(queue: Array<() => void>, answer: () => Response): Promise<Response> {
  return new Promise((resolve) => queue.push(() => resolve(answer())));
}

function setUp(): Harness {
  const harness: Harness = { vault: installFakeVault(), calls: [], opened: [], callbacks: [], tokenStatus: 200, slow: {} };
  harness.vault.host
    .on('start_oauth_server', () => 51234)
    .on('poll_oauth_callback', () => harness.callbacks.shift() ?? '')
    .on('shell.open', ({ path }) => {
      harness.opened.push(String(path));
      return null;
    });
  harness.calls = installFakeFetch((call) => {
    if (call.url.endsWith('/oauth_config')) {
      const config = () => json({ clientId: 'client-1', cableUrl: null });
      return harness.slow.config ? later(harness.slow.config, config) : config();
    }
    if (call.url.endsWith('/oauth/token')) {
      const token = () =>
        harness.tokenStatus === 200
          ? json({ access_token: 'acc', refresh_token: 'ref', created_at: 1000, expires_in: 7200 })
          : json({ error: 'invalid_grant' }, harness.tokenStatus);
      return harness.slow.token ? later(harness.slow.token, token) : token();
    }
    if (call.url.endsWith('/velnix/api/v1/me')) return json(PROFILE);
    return new Response('', { status: 404 });
  }).calls;
  return harness;
}

function openedState(harness: Harness): string {
  return new URL(harness.opened[harness.opened.length - 1]).searchParams.get('state')!;
}

const callbackFor = (h: Harness) => `http://127.0.0.1:51234/callback?code=abc&state=${openedState(h)}`;

describe('browser sign-in', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    secureStore.reset();
    useAuthStore.getState().logout();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cancelSignIn();
    vi.useRealTimers();
  });

  it('completes: tokens, profile and stored values', async () => {
    const h = setUp();
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    const opened = new URL(h.opened[0]);
    expect(opened.origin + opened.pathname).toBe('http://localhost:3000/oauth/authorize');
    expect(opened.searchParams.get('redirect_uri')).toBe('http://127.0.0.1:51234/callback');
    expect(opened.searchParams.get('client_id')).toBe('client-1');

    h.callbacks.push(`http://127.0.0.1:51234/callback?code=abc&state=${openedState(h)}`);
    await vi.advanceTimersByTimeAsync(500);

    const exchange = h.calls.find((c) => c.url.endsWith('/oauth/token'))!;
    const body = JSON.parse(String(exchange.body));
    expect(body.code).toBe('abc');
    // The verifier sent matches the challenge the browser saw.
    expect(await codeChallengeFor(body.code_verifier)).toBe(opened.searchParams.get('code_challenge'));
    expect(h.calls.find((c) => c.url.endsWith('/me'))?.headers.Authorization).toBe('Bearer acc');

    const state = useAuthStore.getState();
    expect([state.accessToken, state.refreshToken, state.user?.id]).toEqual(['acc', 'ref', 'u1']);
    expect(h.vault.records.get('velnix_instance_url')).toBe('localhost:3000');
    expect(h.vault.records.get('velnix_client_id')).toBe('client-1');
    expect(JSON.parse(h.vault.records.get('velnix_tokens')!)).toEqual({ accessToken: 'acc', refreshToken: 'ref', expiresAt: 8200 });
    expect(JSON.parse(localStorage.getItem('velnix:velnix_server_history')!)).toEqual(['localhost:3000']);
  });

  it('stores the whole session in one vault write before its tokens reach the shell', async () => {
    const h = setUp();
    let storedWhenPlaced: unknown = null;
    const stop = useAuthStore.subscribe((state) => {
      if (state.accessToken && storedWhenPlaced === null) {
        const calls = h.vault.host.calls;
        const firstSave = calls.findIndex((c) => c.cmd === 'vault.save');
        const keysBeforeSave = calls.slice(0, firstSave).filter((c) => c.cmd === 'vault.save_record').map((c) => c.args.key);
        storedWhenPlaced = { saves: h.vault.saves, keysBeforeSave: [...keysBeforeSave].sort() };
      }
    });
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    h.callbacks.push(callbackFor(h));
    await vi.advanceTimersByTimeAsync(500);
    stop();
    expect(storedWhenPlaced).toEqual({ saves: 1, keysBeforeSave: ['velnix_client_id', 'velnix_instance_url', 'velnix_tokens'] });
  });

  it('a sign-in cancelled while its session is being saved leaves no session stored', async () => {
    const h = setUp();
    const saves: Array<() => void> = [];
    h.vault.host.on('vault.save', () => new Promise((resolve) => saves.push(() => resolve(null))));
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    h.callbacks.push(callbackFor(h));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves).toHaveLength(1);
    cancelSignIn();
    while (saves.length > 0) {
      saves.shift()!();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect(h.vault.records.has('velnix_tokens')).toBe(false);
  });

  it('opens the authorization page with the scheme and host in lower case', async () => {
    const h = setUp();
    await startBrowserSignIn(useAuthStore, 'HTTPS://Velnix.Example.com');
    expect(h.calls[0].url).toBe('https://velnix.example.com/velnix/api/v1/oauth_config');
    expect(h.opened[0].startsWith('https://velnix.example.com/oauth/authorize?')).toBe(true);
  });

  it('ignores a callback of another attempt and keeps polling', async () => {
    const h = setUp();
    const onFailed = vi.fn();
    await startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    h.callbacks.push('http://127.0.0.1:40000/callback?code=stale&state=someone-else');
    await vi.advanceTimersByTimeAsync(500);
    expect(h.calls.some((c) => c.url.endsWith('/oauth/token'))).toBe(false);
    expect(onFailed).not.toHaveBeenCalled();

    h.callbacks.push(`http://127.0.0.1:51234/callback?code=good&state=${openedState(h)}`);
    await vi.advanceTimersByTimeAsync(500);
    expect(useAuthStore.getState().accessToken).toBe('acc');
  });

  it.each([
    ['an error and no code', (s: string) => `http://127.0.0.1:51234/callback?error=access_denied&state=${s}`, 'No authorization code in callback'],
    ['an empty code', (s: string) => `http://127.0.0.1:51234/callback?code=&state=${s}`, 'No authorization code in callback'],
  ])('a callback with %s fails, signs out and stops polling', async (_label, callback, message) => {
    const h = setUp();
    const onFailed = vi.fn();
    await startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    h.callbacks.push(callback(openedState(h)));
    await vi.advanceTimersByTimeAsync(500);
    expect(onFailed).toHaveBeenCalledWith(expect.objectContaining({ message }));
    expect(h.calls.some((c) => c.url.endsWith('/oauth/token'))).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback')).toHaveLength(1);
  });

  it('a rejected exchange signs out fully and reports', async () => {
    const h = setUp();
    h.tokenStatus = 400;
    h.vault.records.set('velnix_tokens', '{"accessToken":"old"}');
    const onFailed = vi.fn();
    await startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    h.callbacks.push(`http://127.0.0.1:51234/callback?code=abc&state=${openedState(h)}`);
    await vi.advanceTimersByTimeAsync(500);
    expect(onFailed).toHaveBeenCalledWith(expect.any(OAuthTokenError));
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect(h.vault.records.has('velnix_tokens')).toBe(false);
  });

  it('cancel stops polling; a new start leaves one poll timer', async () => {
    const h = setUp();
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback')).toHaveLength(2);
    cancelSignIn();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback')).toHaveLength(2);
  });

  const polls = (h: Harness) => h.vault.host.calls.filter((c) => c.cmd === 'poll_oauth_callback').length;

  it('start, cancel and start again against a slow server: one attempt polls and signs in', async () => {
    const h = setUp();
    h.slow.config = [];
    const onFailed = vi.fn();
    const first = startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    await vi.advanceTimersByTimeAsync(0);
    cancelSignIn();
    const second = startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    await vi.advanceTimersByTimeAsync(0);
    // The cancelled attempt's configuration arrives first: it must not start anything.
    h.slow.config.shift()!();
    expect(await first).toBe(false);
    // Awaited rather than ticked: the PKCE digest is work of the platform, not a timer.
    h.slow.config.shift()!();
    expect(await second).toBe(true);
    h.callbacks.push(callbackFor(h));
    await vi.advanceTimersByTimeAsync(500);
    expect(useAuthStore.getState().accessToken).toBe('acc');
    expect(onFailed).not.toHaveBeenCalled();

    expect(h.opened).toHaveLength(1);
    expect(h.vault.host.calls.filter((c) => c.cmd === 'start_oauth_server')).toHaveLength(1);
    expect(polls(h)).toBe(1);
  });

  it('a cancelled start answers false, reports nothing and never polls, also when it fails late', async () => {
    const h = setUp();
    h.slow.config = [];
    installFakeFetch(() => later(h.slow.config!, () => new Response('', { status: 503 })));
    const start = startBrowserSignIn(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(0);
    cancelSignIn();
    h.slow.config.shift()!();
    expect(await start).toBe(false);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(polls(h)).toBe(0);
    expect(h.vault.host.calls.some((c) => c.cmd === 'start_oauth_server')).toBe(false);
  });

  it("a poll of a replaced attempt that brings the new attempt's callback hands it over", async () => {
    const h = setUp();
    const pending: Array<(url: string) => void> = [];
    h.vault.host.on('poll_oauth_callback', () => new Promise<string>((resolve) => pending.push(resolve)));
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(500);
    expect(pending).toHaveLength(1);
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    // The host answers the old attempt's poll with the redirect of the new one.
    pending.shift()!(callbackFor(h));
    await vi.advanceTimersByTimeAsync(0);
    expect(useAuthStore.getState().accessToken).toBe('acc');
    expect(h.calls.filter((c) => c.url.endsWith('/oauth/token'))).toHaveLength(1);
  });

  it('cancel during the code exchange: the late answer changes nothing', async () => {
    const h = setUp();
    h.slow.token = [];
    const onFailed = vi.fn();
    await startBrowserSignIn(useAuthStore, 'localhost:3000', { onFailed });
    h.callbacks.push(callbackFor(h));
    await vi.advanceTimersByTimeAsync(500);
    expect(h.slow.token).toHaveLength(1);
    cancelSignIn();
    h.slow.token.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(useAuthStore.getState().accessToken).toBeNull();
    expect(h.vault.records.has('velnix_tokens')).toBe(false);
    expect(h.calls.some((c) => c.url.endsWith('/me'))).toBe(false);
    expect(onFailed).not.toHaveBeenCalled();
  });

  it('a failing poll is logged and polling goes on', async () => {
    const h = setUp();
    let fail = true;
    h.vault.host.on('poll_oauth_callback', () => {
      if (fail) {
        fail = false;
        throw new Error('host busy');
      }
      return h.callbacks.shift() ?? '';
    });
    await startBrowserSignIn(useAuthStore, 'localhost:3000');
    await vi.advanceTimersByTimeAsync(500);
    expect(console.error).toHaveBeenCalledWith('[oauth-poll] error:', expect.anything());
    h.callbacks.push(`http://127.0.0.1:51234/callback?code=abc&state=${openedState(h)}`);
    await vi.advanceTimersByTimeAsync(500);
    expect(useAuthStore.getState().user?.id).toBe('u1');
  });

  it.each([
    ['the configuration', (h: Harness) => h.vault.host.on('start_oauth_server', () => 1), 'oauth_config', 'Impossible de récupérer la configuration OAuth'],
    ['the loopback listener', (h: Harness) => h.vault.host.on('start_oauth_server', () => { throw new Error('Address in use'); }), null, 'Address in use'],
  ])('a start failing at %s fails without polling', async (_label, arrange, failingPath, message) => {
    const h = setUp();
    arrange(h);
    if (failingPath) installFakeFetch(() => new Response('', { status: 500 }));
    await expect(startBrowserSignIn(useAuthStore, 'localhost:3000')).rejects.toThrow(message);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.vault.host.calls.some((c) => c.cmd === 'poll_oauth_callback')).toBe(false);
  });
});
