// Asks the host to have the web process give memory back once the user has left the page
// alone for a moment. The engine keeps what drawing rows allocated (it mostly collects young
// objects), so after scrolling a long channel or leaving one, a full collection returns
// tens of MiB. Never while the page scrolls or the user types: the collection stalls the
// page for a few tens of milliseconds; and at most once per interval.

/** Anything that shows the user (or the page's own scrolling) at work. */
const ACTIVITY_EVENTS = ['scroll', 'wheel', 'keydown', 'pointerdown'] as const;

export interface MemoryReleaseOptions {
  release: () => Promise<unknown>;
  /** Quiet time after the last activity before asking. */
  idleMs?: number;
  /** Least time between two requests. */
  minIntervalMs?: number;
}

export const MEMORY_RELEASE_IDLE_MS = 3_000;
export const MEMORY_RELEASE_MIN_INTERVAL_MS = 30_000;

/** Starts watching `win` for activity; answers the uninstaller. */
export function installMemoryRelease(win: Window, options: MemoryReleaseOptions): () => void {
  const idleMs = options.idleMs ?? MEMORY_RELEASE_IDLE_MS;
  const minIntervalMs = options.minIntervalMs ?? MEMORY_RELEASE_MIN_INTERVAL_MS;
  let lastActivity = -Infinity;
  let lastRelease = -Infinity;
  // Only activity since the last release leaves anything to give back.
  let pending = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const arm = (delay: number) => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(check, Math.max(0, delay));
  };
  function check() {
    timer = undefined;
    if (!pending) return;
    const now = Date.now();
    const quietLeft = lastActivity + idleMs - now;
    const intervalLeft = lastRelease + minIntervalMs - now;
    if (quietLeft > 0 || intervalLeft > 0) {
      arm(Math.max(quietLeft, intervalLeft));
      return;
    }
    pending = false;
    lastRelease = now;
    options.release().catch(() => {
      // An older host or a plain browser: nothing to give back through it.
    });
  }
  const onActivity = () => {
    lastActivity = Date.now();
    pending = true;
    // One timer at a time; a timer already set re-checks the quiet time when it fires.
    if (timer === undefined) arm(idleMs);
  };

  const doc = win.document;
  for (const name of ACTIVITY_EVENTS) doc.addEventListener(name, onActivity, { capture: true, passive: true });
  win.addEventListener('hashchange', onActivity);
  win.addEventListener('popstate', onActivity);
  return () => {
    for (const name of ACTIVITY_EVENTS) doc.removeEventListener(name, onActivity, { capture: true });
    win.removeEventListener('hashchange', onActivity);
    win.removeEventListener('popstate', onActivity);
    if (timer !== undefined) clearTimeout(timer);
  };
}
