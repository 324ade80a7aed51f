/** Default bound of JSON and token requests. */
export const JSON_TIMEOUT_MS = 30_000;
/** Default bound of multipart form uploads. */
export const UPLOAD_TIMEOUT_MS = 120_000;

/**
 * Runs `work` with an abort signal that fires after `timeoutMs`, or earlier when the
 * caller's own signal fires. The timer stops when `work` settles either way; an
 * aborted fetch fails with the platform's AbortError, passed on unchanged.
 */
export async function withTimeout<T>(
  timeoutMs: number,
  work: (signal: AbortSignal) => Promise<T>,
  callerSignal?: AbortSignal | null,
): Promise<T> {
  const controller = new AbortController();
  const abort = () => controller.abort();
  const timer = setTimeout(abort, timeoutMs);
  if (callerSignal) {
    if (callerSignal.aborted) controller.abort();
    else callerSignal.addEventListener('abort', abort, { once: true });
  }
  try {
    return await work(controller.signal);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', abort);
  }
}

/** A fetch bounded by a time-out; the timer stops as soon as the answer's head arrives. */
export function boundedFetch(url: string, init: RequestInit = {}, timeoutMs: number = JSON_TIMEOUT_MS): Promise<Response> {
  return withTimeout(timeoutMs, (signal) => fetch(url, { ...init, signal }), init.signal);
}
