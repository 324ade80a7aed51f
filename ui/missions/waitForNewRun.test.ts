import { NEW_RUN_TIMEOUT_TEXT, waitForNewRun } from './waitForNewRun';

interface Rec {
  run_id: string | null;
  corvane_status?: string | null;
}

function recordSource(records: Rec[]) {
  const fetchRecord = vi.fn(async () => records[Math.min(fetchRecord.mock.calls.length - 1, records.length - 1)]);
  return fetchRecord;
}

describe('waitForNewRun', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[string, Rec]>([
    ['the same run still going', { run_id: 'r1', corvane_status: 'running' }],
    ['the same run without status', { run_id: 'r1', corvane_status: null }],
    ['a new run, even settled', { run_id: 'r2', corvane_status: 'done' }],
  ])('returns at once on %s', async (_name, record) => {
    const fetchRecord = recordSource([record]);
    await expect(waitForNewRun(fetchRecord, 'r1')).resolves.toBe(record);
    expect(fetchRecord).toHaveBeenCalledTimes(1);
  });

  it('polls every 750 ms until a new run shows up', async () => {
    const fetchRecord = recordSource([
      { run_id: 'r1', corvane_status: 'done' },
      { run_id: null, corvane_status: 'queued' },
      { run_id: 'r2', corvane_status: 'queued' },
    ]);
    const result = waitForNewRun(fetchRecord, 'r1');
    await vi.advanceTimersByTimeAsync(749);
    expect(fetchRecord).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchRecord).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(750);
    await expect(result).resolves.toEqual({ run_id: 'r2', corvane_status: 'queued' });
  });

  it('gives up after 90 000 ms on a settled run', async () => {
    const fetchRecord = recordSource([{ run_id: 'r1', corvane_status: 'done' }]);
    const result = waitForNewRun(fetchRecord, 'r1');
    const outcome = expect(result).rejects.toThrow(NEW_RUN_TIMEOUT_TEXT);
    await vi.advanceTimersByTimeAsync(89_999);
    expect(fetchRecord).toHaveBeenCalledTimes(120);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(fetchRecord).toHaveBeenCalledTimes(121);
  });

  it('ends with the fetch\'s own failure, without retry', async () => {
    const fetchRecord = vi.fn().mockResolvedValueOnce({ run_id: 'r1', corvane_status: 'done' }).mockRejectedValueOnce(new Error('réseau'));
    const result = waitForNewRun(fetchRecord, 'r1');
    const outcome = expect(result).rejects.toThrow('réseau');
    await vi.advanceTimersByTimeAsync(750);
    await outcome;
    await vi.advanceTimersByTimeAsync(5000);
    expect(fetchRecord).toHaveBeenCalledTimes(2);
  });

  it('stops polling when its signal aborts', async () => {
    const fetchRecord = recordSource([{ run_id: 'r1', corvane_status: 'done' }]);
    const controller = new AbortController();
    const result = waitForNewRun(fetchRecord, 'r1', controller.signal);
    const outcome = expect(result).rejects.toMatchObject({ name: 'AbortError' });
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    await outcome;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchRecord).toHaveBeenCalledTimes(1);
  });
});
