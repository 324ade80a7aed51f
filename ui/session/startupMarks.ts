// Start-up benchmarks: a host started with --startup-timing offers the "velnixTiming"
// message handler, and the page tells it when a view has been drawn for the first time.
// Without that handler (normal runs, tests) nothing happens.

const reported = new Set<string>();

function timingHandler(): { postMessage(message: unknown): unknown } | undefined {
  return typeof window !== 'undefined' ? window.webkit?.messageHandlers?.velnixTiming : undefined;
}

/** Reports `name` once, after the next frame has been drawn. */
export function markDrawn(name: string): void {
  const handler = timingHandler();
  if (!handler || reported.has(name)) return;
  reported.add(name);
  // The second frame callback runs once the first frame (with the view) has been drawn.
  requestAnimationFrame(() => requestAnimationFrame(() => void handler.postMessage(name)));
}

/** Reports `name` once, at once: a step of the start sequence reached (not a drawing). */
export function markReached(name: string): void {
  const handler = timingHandler();
  if (!handler || reported.has(name)) return;
  reported.add(name);
  void handler.postMessage(name);
}
