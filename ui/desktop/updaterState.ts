// The updater's state for one session: looks for a newer release every 30 minutes and
// installs the one offered, or hands its download page to the browser where the app
// cannot replace itself.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { DownloadEvent, UpdateDescription } from '../bridge';

export const CHECK_INTERVAL_MS = 1_800_000;

const RELEASE_SERVER = 'https://releases.fennimoxa.net';
/** The latest disk image for Apple silicon. */
export const DMG_DOWNLOAD_URL = `${RELEASE_SERVER}/velnix/darwin-aarch64/velnix-latest.dmg`;
/** Where the releases are listed, for a host that does not name a release's own page. */
export const DOWNLOAD_PAGE_URL = `${RELEASE_SERVER}/velnix/`;

/**
 * "dmg-download": macOS, the user replaces the app by hand. "package-download": the host
 * cannot replace the running executable (installed by the system's package manager), so
 * the release's download page opens in the browser. "automatic": the host installs.
 */
export type InstallMode = 'dmg-download' | 'package-download' | 'automatic';
export type UpdateStatus = 'idle' | 'available' | 'downloading' | 'error';

/**
 * The host's answer to a check. Beside the release, it tells whether it can install it
 * itself (`installMode` "manual" or `canInstall` false when it cannot) and where the
 * release can be downloaded by hand (`downloadUrl`).
 */
export interface OfferedRelease extends UpdateDescription {
  installMode?: 'automatic' | 'manual' | null;
  canInstall?: boolean | null;
  downloadUrl?: string | null;
}

export interface UpdaterHost {
  check: () => Promise<OfferedRelease | null>;
  downloadAndInstall: (onEvent: (event: DownloadEvent) => void) => Promise<void>;
  restart: () => Promise<unknown>;
  open: (address: string) => Promise<unknown>;
}

export interface UpdaterState {
  version: string | null;
  status: UpdateStatus;
  progress: number;
  installMode: InstallMode;
  offered: OfferedRelease | null;
  dismissedVersion: string | null;
  checking: boolean;
  installing: boolean;
  check: () => Promise<void>;
  install: () => Promise<void>;
  dismiss: () => void;
}

export type Updater = StoreApi<UpdaterState>;

export function isMacUserAgent(userAgent: string): boolean {
  return userAgent.includes('Macintosh') || userAgent.includes('Mac OS X');
}

function hostCannotInstall(release: OfferedRelease): boolean {
  return release.installMode === 'manual' || release.canInstall === false;
}

/** The mode for a release: macOS is always manual; elsewhere the host's answer decides. */
export function installModeFor(release: OfferedRelease | null, mac: boolean): InstallMode {
  if (mac) return 'dmg-download';
  return release && hostCannotInstall(release) ? 'package-download' : 'automatic';
}

function manualAddress(mode: InstallMode, release: OfferedRelease): string {
  if (mode === 'dmg-download') return DMG_DOWNLOAD_URL;
  const page = release.downloadUrl;
  return typeof page === 'string' && /^https?:\/\//.test(page) ? page : DOWNLOAD_PAGE_URL;
}

export function createUpdater(host: UpdaterHost, userAgent: string): Updater {
  const mac = isMacUserAgent(userAgent);
  return createStore<UpdaterState>()((set, get) => ({
    version: null,
    status: 'idle',
    progress: 0,
    installMode: installModeFor(null, mac),
    offered: null,
    dismissedVersion: null,
    checking: false,
    installing: false,

    async check() {
      if (get().checking || get().installing) return;
      set({ checking: true });
      try {
        const release = await host.check();
        if (release && typeof release.version === 'string' && release.version !== get().dismissedVersion) {
          set({ offered: release, version: release.version, status: 'available', installMode: installModeFor(release, mac) });
          console.log('[AutoUpdate] Update available: ' + release.version);
        }
      } catch (error) {
        console.warn('[AutoUpdate] Check failed:', error);
      } finally {
        set({ checking: false });
      }
    },

    async install() {
      const { offered, installing, installMode } = get();
      if (!offered || installing) return;
      set({ installing: true, status: 'downloading', progress: 0 });
      try {
        if (installMode !== 'automatic') {
          await host.open(manualAddress(installMode, offered));
          set({ dismissedVersion: offered.version, offered: null, version: null, status: 'idle', installing: false });
          return;
        }
        let total = 0;
        let downloaded = 0;
        await host.downloadAndInstall((event) => {
          if (event.event === 'Started') {
            total = event.data?.contentLength ?? 0;
            console.log('[AutoUpdate] Downloading ' + total + ' bytes');
          } else if (event.event === 'Progress') {
            downloaded += event.data?.chunkLength ?? 0;
            if (total > 0) set({ progress: Math.min(100, Math.round((downloaded / total) * 100)) });
          } else if (event.event === 'Finished') {
            set({ progress: 100 });
            console.log('[AutoUpdate] Download complete, relaunching');
          }
        });
        await host.restart();
      } catch (error) {
        console.warn('[AutoUpdate] Install failed:', error);
        set({ installing: false, status: 'error' });
      }
    },

    dismiss() {
      set({ dismissedVersion: get().version, status: 'idle', version: null });
    },
  }));
}

/** Checks at once and then every 30 minutes until stopped. */
export function startUpdateChecks(updater: Updater, intervalMs = CHECK_INTERVAL_MS): () => void {
  void updater.getState().check();
  const timer = setInterval(() => void updater.getState().check(), intervalMs);
  return () => clearInterval(timer);
}
