import { describe, expect, it, vi } from 'vitest';
import type { ChannelEventPage } from '../api/types';
import { GapFiller } from './gapFiller';

interface Call {
  since: number;
  resolve: (page: ChannelEventPage) => void;
  reject: (error: Error) => void;
}

const ev = (seq: number) => ({ type: 'typing', seq });
const page = (seqs: number[], hasMore = false): ChannelEventPage => ({ events: seqs.map(ev), hasMore });
const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(startingSeq: number | null = 0) {
  const dispatched: (number | string)[] = [];
  const calls: Call[] = [];
  const onReset = vi.fn();
  let snapshotSeq = startingSeq;
  const filler = new GapFiller({
    channelId: 'c1',
    dispatch: (e) => dispatched.push((e as { seq?: number }).seq ?? 'no-seq'),
    fetchEvents: (_channelId, since) =>
      new Promise<ChannelEventPage>((resolve, reject) => calls.push({ since, resolve, reject })),
    startingSeq: () => snapshotSeq,
    onReset,
  });
  return {
    filler,
    dispatched,
    calls,
    onReset,
    setSnapshot: (seq: number) => (snapshotSeq = seq),
    live: (...seqs: number[]) => seqs.forEach((s) => filler.onEvent(ev(s))),
  };
}

describe('gap filler', () => {
  it('consecutive events make no request', () => {
    const t = setup(10);
    t.live(11, 12, 12, 9);
    expect(t.calls).toEqual([]);
    expect(t.dispatched).toEqual([11, 12, 12, 9]);
    expect(t.filler.lastSeq).toBe(12);
  });

  it('a gap applies the live event first, then replays the missed ones', async () => {
    const t = setup(10);
    t.live(11, 12, 15);
    expect(t.dispatched).toEqual([11, 12, 15]);
    expect(t.calls.map((c) => c.since)).toEqual([12]);
    t.calls[0].resolve(page([13, 14, 15]));
    await settle();
    expect(t.dispatched).toEqual([11, 12, 15, 13, 14, 15]);
    expect(t.calls).toHaveLength(1);
    expect(t.filler.fetching).toBe(false);
  });

  it('with no snapshot and nothing seen, no gap can be detected', () => {
    const t = setup(null);
    t.live(15);
    expect(t.calls).toEqual([]);
    expect(t.filler.lastSeq).toBe(15);
    t.live(16);
    expect(t.calls).toEqual([]);
  });

  it('a snapshot of a channel without events (sequence 0) still reveals missed first events', () => {
    const t = setup(0);
    t.live(1);
    expect(t.calls).toEqual([]);
    const u = setup(0);
    u.live(4);
    expect(u.calls.map((c) => c.since)).toEqual([0]);
  });

  it('the latest snapshot sequence counts without a restart', () => {
    const t = setup(null);
    t.setSnapshot(20);
    t.live(23);
    expect(t.calls.map((c) => c.since)).toEqual([20]);
  });

  it('a merged snapshot newer than every event seen is the new baseline; an older one changes nothing', () => {
    const t = setup(10);
    t.live(11);
    t.filler.noteSnapshot(30);
    t.live(31);
    t.filler.noteSnapshot(20);
    t.live(32);
    expect(t.calls).toEqual([]);
    t.live(34);
    expect(t.calls.map((c) => c.since)).toEqual([32]);
  });

  it.each([
    ['without seq', { type: 'typing' }],
    ['with seq 0', { type: 'typing', seq: 0 }],
    ['with a text seq', { type: 'typing', seq: '99' }],
  ])('an event %s is applied and changes no bookkeeping', (_name, event) => {
    const t = setup(10);
    t.filler.onEvent(event);
    expect(t.dispatched).toHaveLength(1);
    expect(t.filler.lastSeq).toBe(0);
    expect(t.calls).toEqual([]);
  });

  it('follows pages until hasMore is false', async () => {
    const t = setup(10);
    t.live(30);
    t.calls[0].resolve(page([11, 12], true));
    await settle();
    expect(t.calls.map((c) => c.since)).toEqual([10, 12]);
    t.calls[1].resolve(page([13, 30], false));
    await settle();
    expect(t.calls).toHaveLength(2);
    expect(t.filler.lastSeq).toBe(30);
  });

  it('stops after 10 pages and resumes from the cursor at the next live event', async () => {
    const t = setup(10);
    t.live(100);
    for (let i = 0; i < 10; i += 1) {
      t.calls[i].resolve(page([11 + i], true));
      await settle();
    }
    expect(t.calls).toHaveLength(10);
    expect(t.filler.retryStart).toBe(20);
    t.live(101);
    expect(t.calls.map((c) => c.since).slice(10)).toEqual([20]);
  });

  it('a page without progress ends the replay even when hasMore is true', async () => {
    const t = setup(10);
    t.live(15);
    t.calls[0].resolve(page([], true));
    await settle();
    expect(t.calls).toHaveLength(1);
    expect(t.filler.fetching).toBe(false);
  });

  it('a failed request is retried from its start at the next live event', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const t = setup(10);
    t.live(15);
    t.calls[0].resolve(page([11, 12], true));
    await settle();
    t.calls[1].reject(new Error('offline'));
    await settle();
    expect(t.filler.retryStart).toBe(10);
    t.live(16);
    expect(t.calls.map((c) => c.since)).toEqual([10, 12, 10]);
  });

  it('a failed replay runs again after a delay, longer at each failure, when no live event comes', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const t = setup(10);
      t.live(15);
      t.calls[0].reject(new Error('offline'));
      await vi.advanceTimersByTimeAsync(1999);
      expect(t.calls).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(t.calls.map((c) => c.since)).toEqual([10, 10]);
      t.calls[1].reject(new Error('offline'));
      await vi.advanceTimersByTimeAsync(3999);
      expect(t.calls).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      t.calls[2].resolve(page([11, 12, 13, 14]));
      await vi.advanceTimersByTimeAsync(60_000);
      expect(t.calls).toHaveLength(3);
      expect(t.dispatched).toEqual([15, 11, 12, 13, 14]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a replay stopped at the page limit goes on after a delay; cancelling stops the wait', async () => {
    vi.useFakeTimers();
    try {
      const t = setup(10);
      t.live(100);
      for (let i = 0; i < 10; i += 1) {
        t.calls[i].resolve(page([11 + i], true));
        await vi.advanceTimersByTimeAsync(0);
      }
      await vi.advanceTimersByTimeAsync(2000);
      expect(t.calls.map((c) => c.since).slice(10)).toEqual([20]);
      t.calls[10].reject(new Error('offline'));
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      await vi.advanceTimersByTimeAsync(0);
      t.filler.cancel();
      await vi.advanceTimersByTimeAsync(60_000);
      expect(t.calls).toHaveLength(11);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a failing dispatch ends the replay and records its start', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const t = setup(10);
    let fail = false;
    const filler = new GapFiller({
      channelId: 'c1',
      dispatch: () => {
        if (fail) throw new Error('bad event');
      },
      fetchEvents: () => Promise.resolve(page([11, 12])),
      startingSeq: () => 10,
      onReset: t.onReset,
    });
    filler.onEvent(ev(13));
    fail = true;
    await settle();
    expect(filler.retryStart).toBe(10);
    expect(filler.fetching).toBe(false);
  });

  it('requests during a replay collapse into one queued start, the lowest', async () => {
    const t = setup(10);
    t.live(15);
    t.filler.replay(14);
    t.filler.replay(12);
    t.filler.replay(13);
    expect(t.filler.queuedStart).toBe(12);
    t.calls[0].resolve(page([11, 12, 13, 14, 15]));
    await settle();
    expect(t.calls.map((c) => c.since)).toEqual([10, 12]);
    t.calls[1].resolve(page([13, 14, 15]));
    await settle();
    expect(t.calls).toHaveLength(2);
  });

  it('after resetRequired the page reloads, no further page is fetched, and later live events are no gaps', async () => {
    const t = setup(10);
    t.live(15);
    t.calls[0].resolve({ events: [], hasMore: true, resetRequired: true });
    await settle();
    expect(t.onReset).toHaveBeenCalledTimes(1);
    expect(t.calls).toHaveLength(1);
    t.live(16, 17);
    expect(t.calls).toHaveLength(1);
    expect(t.onReset).toHaveBeenCalledTimes(1);
  });

  it('cancelling while a replay waits applies nothing of its answer', async () => {
    const t = setup(10);
    t.live(15);
    t.filler.cancel();
    t.calls[0].resolve(page([11, 12, 13, 14]));
    await settle();
    expect(t.dispatched).toEqual([15]);
    t.live(16);
    expect(t.dispatched).toEqual([15]);
  });
});
