import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SecureStore } from './secureStore';
import { installFakeVault } from './testing/fakeVault';

const tokenAnswer = { access_token: 'acc', refresh_token: 'ref', created_at: 1_700_000_000, expires_in: 7200 };

let store: SecureStore;

beforeEach(() => {
  localStorage.clear();
  store = new SecureStore();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe('secure settings store with a working vault', () => {
  it('writes both copies and opens the vault once for concurrent callers', async () => {
    const vault = installFakeVault();
    await Promise.all([store.saveInstanceUrl(' https://a.example '), store.saveClientId('cid')]);
    expect(localStorage.getItem('velnix:velnix_instance_url')).toBe(' https://a.example ');
    expect(vault.records.get('velnix_instance_url')).toBe(' https://a.example ');
    expect(vault.records.get('velnix_client_id')).toBe('cid');
    expect(vault.host.calls.filter((c) => c.cmd === 'vault.initialize')).toHaveLength(1);
    expect(vault.host.calls.find((c) => c.cmd === 'vault.initialize')?.args).toEqual({
      path: '/home/user/.local/share/velnix/vault.hold',
    });
    // A missing client is created.
    expect(vault.host.calls.some((c) => c.cmd === 'vault.create_client' && c.args.name === 'velnix')).toBe(true);
  });

  it('refills a lost mirror from the vault', async () => {
    const vault = installFakeVault({ records: { velnix_instance_url: 'velnix.example.com' } });
    expect(await store.loadInstanceUrl()).toBe('velnix.example.com');
    expect(localStorage.getItem('velnix:velnix_instance_url')).toBe('velnix.example.com');
    // Mirror hits never touch the vault.
    const callsBefore = vault.host.calls.length;
    expect(await store.loadInstanceUrl()).toBe('velnix.example.com');
    expect(vault.host.calls.length).toBe(callsBefore);
  });

  it('a mirror value, even empty, shadows the vault copy', async () => {
    installFakeVault({ records: { velnix_client_id: 'vault-id' } });
    localStorage.setItem('velnix:velnix_client_id', '');
    expect(await store.loadClientId()).toBe('');
  });

  it('keeps the token record in the vault only and removes an old mirror copy', async () => {
    const vault = installFakeVault();
    localStorage.setItem('velnix:velnix_tokens', '{"accessToken":"old"}');
    await store.saveTokens(tokenAnswer);
    expect(localStorage.getItem('velnix:velnix_tokens')).toBeNull();
    expect(JSON.parse(vault.records.get('velnix_tokens')!)).toEqual({
      accessToken: 'acc',
      refreshToken: 'ref',
      expiresAt: 1_700_007_200,
    });
    // Key order of the record is fixed.
    expect(vault.records.get('velnix_tokens')).toBe('{"accessToken":"acc","refreshToken":"ref","expiresAt":1700007200}');

    const fresh = new SecureStore();
    expect(await fresh.loadTokens()).toEqual({ accessToken: 'acc', refreshToken: 'ref', expiresAt: 1_700_007_200 });
    expect(Object.keys(localStorage)).not.toContain('velnix:velnix_tokens');
  });

  it('deletes both copies', async () => {
    const vault = installFakeVault({ records: { velnix_tokens: '{"accessToken":"a"}', velnix_client_id: 'c' } });
    localStorage.setItem('velnix:velnix_client_id', 'c');
    await store.clearTokens();
    await store.delete('velnix_client_id');
    expect(vault.records.size).toBe(0);
    expect(localStorage.getItem('velnix:velnix_client_id')).toBeNull();
    expect(await store.loadTokens()).toBeNull();
    expect(await new SecureStore().loadClientId()).toBe('');
  });

  it.each([
    ['not JSON', 'not json'],
    ['a JSON array', '[1,2]'],
    ['JSON null', 'null'],
  ])('a token record that is %s loads as no tokens', async (_label, text) => {
    installFakeVault({ records: { velnix_tokens: text } });
    expect(await store.loadTokens()).toBeNull();
  });
});

describe('secure settings store without a usable vault', () => {
  it('works on the mirror alone once the vault is disabled, tokens in memory only', async () => {
    const vault = installFakeVault({ initialize: () => Promise.reject(new Error('bad pass phrase')) });
    await store.saveInstanceUrl('https://x.example');
    await store.saveTokens(tokenAnswer);
    expect(store.vaultDisabled).toBe(true);
    expect(await store.loadInstanceUrl()).toBe('https://x.example');
    expect((await store.loadTokens())?.accessToken).toBe('acc');
    expect(Object.keys(localStorage)).toEqual(['velnix:velnix_instance_url']);
    expect(vault.records.size).toBe(0);
    // Not tried again for the life of the page.
    await store.saveClientId('c');
    expect(vault.host.calls.filter((c) => c.cmd === 'vault.initialize')).toHaveLength(1);
    // Deleted tokens stay deleted.
    await store.clearTokens();
    expect(await store.loadTokens()).toBeNull();
  });

  it('gives up a vault slower than 2 s and ignores its late opening', async () => {
    vi.useFakeTimers();
    const vault = installFakeVault({ initialize: () => new Promise((resolve) => setTimeout(resolve, 5_000)) });
    const read = store.loadInstanceUrl();
    const second = store.loadServerHistory();
    await vi.advanceTimersByTimeAsync(1_999);
    expect(store.vaultDisabled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await read).toBe('');
    expect(await second).toEqual([]);
    expect(store.vaultDisabled).toBe(true);
    await vi.advanceTimersByTimeAsync(5_000);
    await store.saveClientId('c');
    expect(vault.records.size).toBe(0);
    expect(localStorage.getItem('velnix:velnix_client_id')).toBe('c');
  });

  it('without any host at all answers from the mirror', async () => {
    installFakeVault().host.uninstall();
    localStorage.setItem('velnix:velnix_instance_url', 'u');
    expect(await store.loadInstanceUrl()).toBe('u');
    expect(await store.loadServerHistory()).toEqual([]);
  });

  it('survives failing vault record operations', async () => {
    const vault = installFakeVault();
    vault.host.on('vault.save_record', () => {
      throw new Error('disk full');
    });
    vault.host.on('vault.get_record', () => {
      throw new Error('io');
    });
    await expect(store.saveClientId('c')).resolves.toBeUndefined();
    localStorage.clear();
    expect(await store.loadClientId()).toBe('');
  });
});

describe('a token deletion while the vault is given up for the run', () => {
  const OLD = '{"accessToken":"old","refreshToken":"old-r","expiresAt":1}';

  /** A vault holding an earlier run's tokens that fails to open while `down` is true. */
  function flakyVault() {
    const control = { down: true };
    const vault = installFakeVault({
      records: { velnix_tokens: OLD },
      initialize: () => (control.down ? Promise.reject(new Error('timed out')) : undefined),
    });
    return { vault, control };
  }

  it.each([
    { next: 'opens', down: false, markKept: false },
    { next: 'is given up again', down: true, markKept: true },
  ])('holds across a restart whose vault $next', async ({ down, markKept }) => {
    const { vault, control } = flakyVault();
    await store.clearTokens();
    expect(store.vaultDisabled).toBe(true);
    expect(vault.records.has('velnix_tokens')).toBe(true);

    control.down = down;
    const nextRun = new SecureStore();
    expect(await nextRun.loadTokens()).toBeNull();
    expect(vault.records.has('velnix_tokens')).toBe(down);
    expect(localStorage.getItem('velnix_deleted:velnix_tokens') !== null).toBe(markKept);
  });

  it('a sign-in in the same run does not bring the old tokens back', async () => {
    const { vault, control } = flakyVault();
    await store.clearTokens();
    await store.saveTokens(tokenAnswer);
    expect((await store.loadTokens())?.accessToken).toBe('acc');

    control.down = false;
    expect(await new SecureStore().loadTokens()).toBeNull();
    expect(vault.records.size).toBe(0);
  });

  it('tokens saved once the vault is back replace the mark', async () => {
    const { vault, control } = flakyVault();
    await store.clearTokens();
    control.down = false;
    await new SecureStore().saveTokens(tokenAnswer);
    expect(localStorage.getItem('velnix_deleted:velnix_tokens')).toBeNull();
    expect((await new SecureStore().loadTokens())?.accessToken).toBe('acc');
    expect(JSON.parse(vault.records.get('velnix_tokens')!).accessToken).toBe('acc');
  });

  it('with a working vault leaves no mark behind', async () => {
    installFakeVault({ records: { velnix_tokens: OLD } });
    await store.clearTokens();
    expect(Object.keys(localStorage)).toEqual([]);
  });
});

describe('server history', () => {
  it.each([
    { before: [], url: 'a', after: ['a'] },
    { before: ['a', 'b', 'c'], url: 'b', after: ['b', 'a', 'c'] },
    { before: ['a', 'b', 'c', 'd', 'e'], url: 'f', after: ['f', 'a', 'b', 'c', 'd'] },
    { before: ['https://a'], url: 'https://a/', after: ['https://a/', 'https://a'] },
  ])('remembering $url in $before gives $after', async ({ before, url, after }) => {
    installFakeVault();
    localStorage.setItem('velnix:velnix_server_history', JSON.stringify(before));
    await store.rememberServer(url);
    expect(await store.loadServerHistory()).toEqual(after);
  });

  it.each(['{broken', '"text"', '{"a":1}'])('an unreadable history %s reads as empty', async (text) => {
    installFakeVault();
    localStorage.setItem('velnix:velnix_server_history', text);
    expect(await store.loadServerHistory()).toEqual([]);
  });
});
