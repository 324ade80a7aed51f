/**
 * Resolves once the window has drawn its first frames, so that start-up work (storage, the
 * vault) runs after the loading screen is on screen instead of holding back WebKit's first
 * paint. A hidden window may never draw: the fallback timer ends the wait then.
 */
export function afterFirstFrame(fallbackMs = 1_000): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(fallback);
      resolve();
    };
    const fallback = setTimeout(finish, fallbackMs);
    if (typeof requestAnimationFrame === 'function') {
      // The first callback runs before the first frame is drawn; the second after it.
      requestAnimationFrame(() => requestAnimationFrame(finish));
    }
  });
}
