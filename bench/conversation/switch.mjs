// Channel switch in the real host: a click on a channel of the sidebar until the new
// channel's list is drawn in its first position with its rows, and painted. Rounds over a
// few channels of the large seed: the first round opens channels never seen, the next
// ones channels seen before (rows kept in the store). Prints median and p95 of each, and
// where the time of the first visits goes (request wait, first DOM change, long tasks).
// Needs a display: run it through switch.sh.
//   node bench/conversation/switch.mjs HOST DEV_INSTANCE [rounds] [--compositing]
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { benchProcessGroup, median, openHost, prepareInstance, tmpWork } from './world.mjs';

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const compositing = process.argv.includes('--compositing');
const [hostBinary, devInstanceBinary] = args.slice(0, 2).map((p) => resolve(p));
const rounds = Number(args[2] ?? 4);
const work = tmpWork('velnix-switch-bench-');
const group = benchProcessGroup();
const f = (ms) => `${ms.toFixed(1)} ms`;
const p95 = (values) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil(values.length * 0.95) - 1)];

/**
 * Clicks the channel's row in the sidebar; ms until a new list holds rows, is drawn in its
 * first position and painted, with the channel's snapshot request and the long tasks.
 */
async function pageSwitch(channelId) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const link = document.querySelector(`[data-testid="sidebar"] a[href$="/channels/${channelId}"]`);
  if (!link) throw new Error(`no sidebar row for ${channelId}`);
  const previous = document.querySelector('[data-message-scroll]');
  const drawn = () => {
    const list = document.querySelector('[data-message-scroll]');
    if (!list || list === previous || list.dataset.positioned === undefined) return 0;
    return Number(list.dataset.messageCount);
  };
  await frame();
  performance.clearResourceTimings();
  const longTasks = [];
  let observer = null;
  try {
    observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries()));
    observer.observe({ type: 'longtask' });
  } catch {
    observer = null;
  }
  let firstChange = null;
  // The page's loading placeholder: the channel waited for its snapshot before drawing rows.
  let placeholder = false;
  const mutations = new MutationObserver(() => {
    firstChange ??= performance.now();
    placeholder ||= document.querySelector('#root [role="status"][aria-label="..."]') !== null;
  });
  mutations.observe(document.getElementById('root'), { subtree: true, childList: true });
  const started = performance.now();
  const deadline = started + 30_000;
  link.click();
  while (drawn() < 1) {
    if (performance.now() > deadline) throw new Error('no rows drawn');
    await frame();
  }
  await frame();
  const ended = performance.now();
  observer?.disconnect();
  mutations.disconnect();
  const snapshot = performance
    .getEntriesByType('resource')
    .find((e) => e.startTime >= started && new URL(e.name).pathname.endsWith(`/channels/${channelId}`));
  return {
    ms: ended - started,
    rows: drawn(),
    firstChange: firstChange === null ? null : firstChange - started,
    request: snapshot ? { start: snapshot.startTime - started, end: snapshot.responseEnd - started } : null,
    longTaskMs: longTasks.reduce((sum, e) => sum + e.duration, 0),
    placeholder,
  };
}

function describe(name, results) {
  const ms = results.map((r) => r.ms);
  console.log(`  ${name}: median ${f(median(ms))}, p95 ${f(p95(ms))} over ${ms.length} switches (min ${f(Math.min(...ms))}, max ${f(Math.max(...ms))})`);
  console.log(`    ${results.filter((r) => r.placeholder).length} of ${results.length} waited for the snapshot behind the loading placeholder`);
  const withRequest = results.filter((r) => r.request && r.request.end <= r.ms);
  if (withRequest.length > 0) {
    console.log(
      `    request answered at median ${f(median(withRequest.map((r) => r.request.end)))} (sent at ${f(median(withRequest.map((r) => r.request.start)))}); ` +
        `drawn ${f(median(withRequest.map((r) => r.ms - r.request.end)))} after the answer; ` +
        `first DOM change at ${f(median(results.map((r) => r.firstChange ?? r.ms)))}; long tasks ${f(median(results.map((r) => r.longTaskMs)))} a switch`,
    );
  } else {
    console.log(`    drawn before any answer; first DOM change at ${f(median(results.map((r) => r.firstChange ?? r.ms)))}; long tasks ${f(median(results.map((r) => r.longTaskMs)))} a switch`);
  }
}

let failed = false;
try {
  const world = await prepareInstance(group, devInstanceBinary, work, { seed: 'large', size: 50 });
  const channels = [...world.channels.map((c) => c.id), world.bigChannel];
  const host = await openHost(group, hostBinary, world.devUrl, work, { compositing });
  try {
    // Start from a channel outside the round.
    await host.run(async (id) => (window.location.hash = `#/channels/${id}`), channels.at(-1));
    await new Promise((r) => setTimeout(r, 2000));
    const round = channels.slice(0, -1);
    const first = [];
    const again = [];
    for (let r = 0; r < rounds; r += 1) {
      for (const id of round) {
        const result = await host.run(pageSwitch, id);
        (r === 0 ? first : again).push(result);
        // A user reads a moment; the snapshot's catching up ends meanwhile.
        await new Promise((ok) => setTimeout(ok, 400));
      }
    }
    console.log(`channel switch in the real host, large seed, compositing ${compositing ? 'on (WebKit default)' : 'off'}: click in the sidebar -> new list drawn with its rows`);
    describe('channels never opened before', first);
    if (again.length > 0) describe('channels seen before', again);
    describe('all switches', [...first, ...again]);
  } finally {
    await host.close();
  }
} catch (error) {
  failed = true;
  console.error('benchmark failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
