// Live events are taken in once per drawn frame: a view that falls behind a fast run then
// draws once for everything that arrived meanwhile, and its work per frame stays bounded.

/** Runs `task` once, later; answers a function that calls it off. */
export type ScheduleTask = (task: () => void) => () => void;

/** A window in the background draws no frame: the events are taken in after this at the latest. */
export const NO_FRAME_FALLBACK_MS = 250;

/** Runs `task` just before the next frame is drawn, or after the fallback delay when none is. */
export const beforeNextFrame: ScheduleTask = (task) => {
  let pending = true;
  const run = () => {
    if (!pending) return;
    cancel();
    task();
  };
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : undefined;
  const timer = setTimeout(run, NO_FRAME_FALLBACK_MS);
  function cancel() {
    pending = false;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
  }
  return cancel;
};
