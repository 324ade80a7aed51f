import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryRelease } from './memoryRelease';

const IDLE = 3_000;
const INTERVAL = 30_000;

type Step = { at: number; event: 'scroll' | 'wheel' | 'keydown' | 'pointerdown' | 'hashchange' };

/** Plays events at their times (ms from the start) up to `until`; answers the release times. */
function play(steps: Step[], until: number): number[] {
  const releases: number[] = [];
  const start = Date.now();
  const uninstall = installMemoryRelease(window, {
    release: () => {
      releases.push(Date.now() - start);
      return Promise.resolve();
    },
    idleMs: IDLE,
    minIntervalMs: INTERVAL,
  });
  let t = 0;
  for (const step of steps) {
    vi.advanceTimersByTime(step.at - t);
    t = step.at;
    if (step.event === 'hashchange') window.dispatchEvent(new Event('hashchange'));
    else document.body.dispatchEvent(new Event(step.event, { bubbles: step.event !== 'scroll' }));
  }
  vi.advanceTimersByTime(until - t);
  uninstall();
  return releases;
}

/** A scroll event every `every` ms from `from` to `to`. */
const scrolling = (from: number, to: number, every = 16): Step[] =>
  Array.from({ length: Math.floor((to - from) / every) + 1 }, (_, i) => ({ at: from + i * every, event: 'scroll' }));

describe('memory release requests', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: 'nothing happened: never', steps: [], until: 120_000, releases: [] },
    { name: 'a channel left: once the page is quiet', steps: [{ at: 1_000, event: 'hashchange' }], until: 60_000, releases: [4_000] },
    { name: 'a key press: after the quiet time', steps: [{ at: 500, event: 'keydown' }], until: 10_000, releases: [3_500] },
    { name: 'a click: after the quiet time', steps: [{ at: 0, event: 'pointerdown' }], until: 10_000, releases: [3_000] },
    { name: 'a long scroll: only after it ends', steps: scrolling(0, 20_000), until: 40_000, releases: [23_000] },
    { name: 'a wheel turn: after the quiet time', steps: [{ at: 2_000, event: 'wheel' }], until: 10_000, releases: [5_000] },
    {
      name: 'two switches 10 s apart: the second waits out the interval',
      steps: [
        { at: 0, event: 'hashchange' },
        { at: 10_000, event: 'hashchange' },
      ],
      until: 60_000,
      releases: [3_000, 33_000],
    },
    {
      name: 'the interval is over during a scroll: waits for the scroll to end',
      steps: [{ at: 0, event: 'hashchange' }, ...scrolling(20_000, 40_000)],
      until: 60_000,
      releases: [3_000, 43_000],
    },
    {
      name: 'activity every 2 s (never quiet enough): never',
      steps: Array.from({ length: 30 }, (_, i) => ({ at: i * 2_000, event: 'keydown' as const })),
      until: 60_000,
      releases: [],
    },
    {
      name: 'quiet after a release: no more requests without new activity',
      steps: [{ at: 0, event: 'pointerdown' }],
      until: 300_000,
      releases: [3_000],
    },
  ])('$name', ({ steps, until, releases }) => {
    expect(play(steps as Step[], until)).toEqual(releases);
  });

  it('never asks while scroll events are still coming, however long the session', () => {
    const steps: Step[] = [];
    // Bursts of scrolling with short pauses, and quiet stretches between them.
    for (let burst = 0; burst < 20; burst += 1) steps.push(...scrolling(burst * 15_000, burst * 15_000 + 8_000, 50));
    const scrollTimes = steps.map((s) => s.at);
    const releases = play(steps, 320_000);
    expect(releases.length).toBeGreaterThan(0);
    for (const at of releases) {
      const lastScroll = Math.max(...scrollTimes.filter((t) => t <= at));
      expect(at - lastScroll).toBeGreaterThanOrEqual(IDLE);
    }
    for (let i = 1; i < releases.length; i += 1) expect(releases[i] - releases[i - 1]).toBeGreaterThanOrEqual(INTERVAL);
  });

  it('stops listening once uninstalled', () => {
    const release = vi.fn(() => Promise.resolve());
    const uninstall = installMemoryRelease(window, { release, idleMs: IDLE, minIntervalMs: INTERVAL });
    uninstall();
    window.dispatchEvent(new Event('hashchange'));
    vi.advanceTimersByTime(60_000);
    expect(release).not.toHaveBeenCalled();
  });

  it('a refused or failing request does not break the next ones', async () => {
    const release = vi.fn(() => Promise.reject(new Error('no host')));
    const uninstall = installMemoryRelease(window, { release, idleMs: IDLE, minIntervalMs: INTERVAL });
    window.dispatchEvent(new Event('hashchange'));
    await vi.advanceTimersByTimeAsync(5_000);
    window.dispatchEvent(new Event('hashchange'));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(release).toHaveBeenCalledTimes(2);
    uninstall();
  });
});
