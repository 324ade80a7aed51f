// Polls the mission record until the run to follow after a restart shows up.
import { isSettledStatus } from './status';

export const NEW_RUN_POLL_MS = 750;
export const NEW_RUN_TIMEOUT_MS = 90_000;
export const NEW_RUN_TIMEOUT_TEXT = 'La reconnexion de la mission prend trop de temps. Réessayez.';

export interface MissionRunRecord {
  run_id?: string | null;
  corvane_status?: string | null;
}

function isAcceptable(record: MissionRunRecord | null | undefined, previousRunId: string | null | undefined): boolean {
  if (!record?.run_id) return false;
  return record.run_id !== previousRunId || !isSettledStatus(record.corvane_status);
}

function abortError(): Error {
  const error = new Error('La reprise a été abandonnée.');
  error.name = 'AbortError';
  return error;
}

function pause(ms: number, signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError());
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError());
    };
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

/**
 * Resolves to the record of a new run, or of a run that is still going. A failed fetch ends
 * the wait at once. `signal` stops the polling when whoever waits has gone.
 */
export async function waitForNewRun<R extends MissionRunRecord>(
  fetchRecord: () => Promise<R>,
  previousRunId: string | null | undefined,
  signal?: AbortSignal,
): Promise<R> {
  const deadline = Date.now() + NEW_RUN_TIMEOUT_MS;
  for (;;) {
    if (signal?.aborted) throw abortError();
    const record = await fetchRecord();
    if (isAcceptable(record, previousRunId)) return record;
    if (Date.now() >= deadline) throw new Error(NEW_RUN_TIMEOUT_TEXT);
    await pause(NEW_RUN_POLL_MS, signal);
  }
}
