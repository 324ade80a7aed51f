import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../bridge';
import {
  CHECK_INTERVAL_MS,
  createUpdater,
  DMG_DOWNLOAD_URL,
  DOWNLOAD_PAGE_URL,
  startUpdateChecks,
  type OfferedRelease,
  type UpdaterHost,
} from './updaterState';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)';

function release(version: string, fields: Partial<OfferedRelease> = {}): OfferedRelease {
  return { version, currentVersion: '0.6.23', date: null, body: null, ...fields };
}

function fakeHost(overrides: Partial<UpdaterHost> = {}) {
  return {
    check: vi.fn<UpdaterHost['check']>(overrides.check ?? (async () => release('0.7.0'))),
    downloadAndInstall: vi.fn<UpdaterHost['downloadAndInstall']>(overrides.downloadAndInstall ?? (async () => {})),
    restart: vi.fn<UpdaterHost['restart']>(overrides.restart ?? (async () => null)),
    open: vi.fn<UpdaterHost['open']>(overrides.open ?? (async () => null)),
  };
}

let logs: string[];
beforeEach(() => {
  logs = [];
  const keep = (...parts: unknown[]) => void logs.push(parts.map(String).join(' '));
  vi.spyOn(console, 'log').mockImplementation(keep);
  vi.spyOn(console, 'warn').mockImplementation(keep);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('checks', () => {
  it('offers a newer release and logs it', async () => {
    const updater = createUpdater(fakeHost(), LINUX);
    await updater.getState().check();
    expect(updater.getState()).toMatchObject({ status: 'available', version: '0.7.0', installMode: 'automatic', checking: false });
    expect(logs).toContain('[AutoUpdate] Update available: 0.7.0');
  });

  it('a check that finds the dismissed version shows nothing; a newer one is offered', async () => {
    const host = fakeHost();
    const updater = createUpdater(host, LINUX);
    await updater.getState().check();
    updater.getState().dismiss();
    expect(updater.getState()).toMatchObject({ status: 'idle', version: null, dismissedVersion: '0.7.0' });
    await updater.getState().check();
    expect(updater.getState().status).toBe('idle');
    host.check.mockResolvedValue(release('0.7.1'));
    await updater.getState().check();
    expect(updater.getState()).toMatchObject({ status: 'available', version: '0.7.1' });
  });

  it('a failed check is logged and leaves the state alone', async () => {
    const updater = createUpdater(fakeHost({ check: async () => Promise.reject(new Error('offline')) }), LINUX);
    await updater.getState().check();
    expect(updater.getState()).toMatchObject({ status: 'idle', checking: false });
    expect(logs.some((l) => l.startsWith('[AutoUpdate] Check failed:') && l.includes('offline'))).toBe(true);
  });

  it('skips a check due while an install runs, and a check while one runs', async () => {
    let finish!: () => void;
    const host = fakeHost({ downloadAndInstall: () => new Promise<void>((r) => (finish = r)) });
    const updater = createUpdater(host, LINUX);
    await updater.getState().check();
    const installing = updater.getState().install();
    await updater.getState().check();
    expect(host.check).toHaveBeenCalledTimes(1);
    finish();
    await installing;

    let answer!: (r: OfferedRelease | null) => void;
    host.check.mockImplementation(() => new Promise((r) => (answer = r)));
    const fresh = createUpdater(host, LINUX);
    const first = fresh.getState().check();
    await fresh.getState().check();
    answer(null);
    await first;
    expect(host.check).toHaveBeenCalledTimes(2);
  });

  it('checks at once and every 30 minutes until stopped', async () => {
    vi.useFakeTimers();
    const host = fakeHost({ check: async () => null });
    const stop = startUpdateChecks(createUpdater(host, LINUX));
    expect(host.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 1);
    expect(host.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.check).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 3);
    expect(host.check).toHaveBeenCalledTimes(2);
  });
});

describe('install', () => {
  it('follows the download events, logs each step and restarts', async () => {
    const progress: number[] = [];
    const events: DownloadEvent[] = [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 333 } },
      { event: 'Progress', data: { chunkLength: 333 } },
      { event: 'Progress', data: { chunkLength: 400 } },
      { event: 'Finished' },
    ];
    const host = fakeHost({
      downloadAndInstall: vi.fn(async (onEvent: (e: DownloadEvent) => void) => {
        for (const e of events) {
          onEvent(e);
          progress.push(updater.getState().progress);
        }
      }),
    });
    const updater = createUpdater(host, LINUX);
    await updater.getState().check();
    await updater.getState().install();
    expect(progress).toEqual([0, 33, 67, 100, 100]);
    expect(host.restart).toHaveBeenCalledTimes(1);
    expect(logs).toEqual(
      expect.arrayContaining(['[AutoUpdate] Downloading 1000 bytes', '[AutoUpdate] Download complete, relaunching']),
    );
  });

  it('"Started" without a length leaves the progress at 0 until "Finished"', async () => {
    const progress: number[] = [];
    const host = fakeHost({
      downloadAndInstall: async (onEvent) => {
        onEvent({ event: 'Started', data: { contentLength: null } });
        onEvent({ event: 'Progress', data: { chunkLength: 5000 } });
        progress.push(updater.getState().progress);
        onEvent({ event: 'Finished' });
        progress.push(updater.getState().progress);
      },
    });
    const updater = createUpdater(host, LINUX);
    await updater.getState().check();
    await updater.getState().install();
    expect(progress).toEqual([0, 100]);
    expect(logs).toContain('[AutoUpdate] Downloading 0 bytes');
  });

  it.each([
    ['the download', { downloadAndInstall: async () => Promise.reject(new Error('bad signature')) }],
    ['the restart', { restart: async () => Promise.reject(new Error('exec failed')) }],
  ])('a failure of %s shows the error and keeps the release for "Réessayer"', async (_name, failing) => {
    const host = fakeHost(failing);
    const updater = createUpdater(host, LINUX);
    await updater.getState().check();
    await updater.getState().install();
    expect(updater.getState()).toMatchObject({ status: 'error', installing: false, version: '0.7.0' });
    expect(logs.some((l) => l.startsWith('[AutoUpdate] Install failed:'))).toBe(true);
    host.downloadAndInstall.mockImplementation(async () => {});
    host.restart.mockImplementation(async () => null);
    await updater.getState().install();
    expect(host.restart).toHaveBeenCalled();
  });

  it('does nothing without an offered release', async () => {
    const host = fakeHost();
    await createUpdater(host, LINUX).getState().install();
    expect(host.downloadAndInstall).not.toHaveBeenCalled();
    expect(host.open).not.toHaveBeenCalled();
  });
});

describe('manual modes', () => {
  it.each([
    ['macOS', MAC, release('0.7.0', { downloadUrl: 'https://ignored.example/' }), 'dmg-download', DMG_DOWNLOAD_URL],
    ['a host that cannot replace itself', LINUX, release('0.7.0', { installMode: 'manual', downloadUrl: 'https://dl.example/velnix/0.7.0' }), 'package-download', 'https://dl.example/velnix/0.7.0'],
    ['"canInstall" false without a page', LINUX, release('0.7.0', { canInstall: false }), 'package-download', DOWNLOAD_PAGE_URL],
    ['a page that is not a web address', LINUX, release('0.7.0', { installMode: 'manual', downloadUrl: 'file:///etc/passwd' }), 'package-download', DOWNLOAD_PAGE_URL],
  ])('%s: the browser opens the download and the version is not offered again', async (_name, agent, offered, mode, address) => {
    const host = fakeHost({ check: async () => offered });
    const updater = createUpdater(host, agent);
    await updater.getState().check();
    expect(updater.getState().installMode).toBe(mode);
    await updater.getState().install();
    expect(host.open).toHaveBeenCalledWith(address);
    expect(host.downloadAndInstall).not.toHaveBeenCalled();
    expect(updater.getState()).toMatchObject({ status: 'idle', version: null, installing: false, dismissedVersion: '0.7.0' });
    await updater.getState().check();
    expect(updater.getState().status).toBe('idle');
  });

  it('a browser that cannot be opened shows the error', async () => {
    const host = fakeHost({ open: async () => Promise.reject(new Error('no handler')) });
    const updater = createUpdater(host, MAC);
    await updater.getState().check();
    await updater.getState().install();
    expect(updater.getState()).toMatchObject({ status: 'error', version: '0.7.0' });
  });
});
