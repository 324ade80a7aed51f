// Where the mission view spends its time and memory: the same 20,000-event mission as the
// real-host benchmark, opened by the same UI files in Debian's Chromium, with a CPU profile
// taken while 50 events/s arrive and the JavaScript heap with and without the view.
// A tool for finding hot spots, not a benchmark (Chromium is not the host's engine).
//   npx vite build --outDir DIST --minify false   (readable function names)
//   node bench/missions/profile.mjs DEV_INSTANCE_BINARY DIST [EVENTS] [SECONDS]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openChromium } from '../../tests/e2e/lib/apps.mjs';
import { processGroup, startDemoInstance } from '../../tests/e2e/lib/harness.mjs';
import { floodLive, floodedMission } from './floodedMission.mjs';
import { selfTimes } from '../cpuProfile.mjs';

const [devInstanceBinary, distDir] = process.argv.slice(2, 4).map((p) => resolve(p));
const EVENTS = Number(process.argv[4] ?? 20_000);
const SECONDS = Number(process.argv[5] ?? 10);
const LIVE_RATE = 50;

const work = mkdtempSync(join(tmpdir(), 'velnix-profile-missions-'));
const group = processGroup();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const countShown = () => Number(document.querySelector('[data-mission-view] [data-event-count]')?.textContent ?? NaN);

async function heapMiB(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await sleep(200);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1024 / 1024;
}

/** Time under each function (its own and its callees'), each sample counted once per function. */
function topTotalTimes(profile, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const total = new Map();
  profile.samples.forEach((id, i) => {
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const frame = byId.get(at).callFrame;
      if (frame.functionName === '(root)' || frame.functionName === '(idle)') continue;
      seen.add(`${frame.functionName || '(anonymous)'} ${frame.url.split('/').pop()}:${frame.lineNumber + 1}`);
    }
    for (const key of seen) total.set(key, (total.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0));
  });
  return [...total].sort((a, b) => b[1] - a[1]).slice(0, count);
}

/** Main-thread seconds spent so far, by kind (CDP Performance metrics). */
async function threadTimes(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  const value = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
  return { task: value('TaskDuration'), script: value('ScriptDuration'), layout: value('LayoutDuration'), style: value('RecalcStyleDuration') };
}

function timesLine(before, after, seconds) {
  const ms = (key) => `${(((after[key] - before[key]) * 1000) / seconds).toFixed(0)}`;
  return `per second: task ${ms('task')} ms, script ${ms('script')} ms, layout ${ms('layout')} ms, style ${ms('style')} ms`;
}

async function main() {
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, 'profile-missions', process.env);
  const { mission, path, total, plain } = await floodedMission(admin, EVENTS);

  const app = await openChromium(distDir, devUrl, { width: 1280, height: 800 });
  try {
    const { page } = app;
    const cdp = await page.context().newCDPSession(page);
    await page.evaluate((id) => (window.location.hash = `#/channels/${id}`), plain.id);
    await sleep(3000);
    const plainHeap = await heapMiB(cdp);
    const opened = Date.now();
    await page.evaluate((id) => (window.location.hash = `#/channels/${id}`), mission.channel_id);
    await page.waitForFunction(`(${countShown})() === ${total}`, null, { timeout: 120_000 });
    const openMs = Date.now() - opened;
    await sleep(3000);
    const missionHeap = await heapMiB(cdp);
    await cdp.send('Performance.enable');
    const idleStart = await threadTimes(cdp);
    await sleep(5000);
    const idleTimes = timesLine(idleStart, await threadTimes(cdp), 5);
    const liveStart = await threadTimes(cdp);

    await page.evaluate(() => {
      window.__frames = [];
      let last = performance.now();
      const tick = (now) => {
        if (!window.__frames) return;
        window.__frames.push(now - last);
        last = now;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    const trace = [];
    if (process.env.PROFILE_TRACE) {
      cdp.on('Tracing.dataCollected', ({ value }) => trace.push(...value));
      await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'toplevel', 'disabled-by-default-devtools.timeline', 'blink', 'v8'] }, transferMode: 'ReportEvents' });
    }
    const sent = await floodLive(admin, path, SECONDS, LIVE_RATE);
    await page.waitForFunction(`(${countShown})() === ${total + sent}`, null, { timeout: 60_000 });
    const liveTimes = timesLine(liveStart, await threadTimes(cdp), SECONDS);
    const { profile } = await cdp.send('Profiler.stop');
    if (process.env.PROFILE_TRACE) {
      const complete = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
      await cdp.send('Tracing.end');
      await complete;
    }
    const frames = await page.evaluate(() => {
      const list = window.__frames;
      window.__frames = null;
      return list;
    });
    const liveHeap = await heapMiB(cdp);

    const busy = selfTimes(profile).slice(0, 1000).filter(([key]) => !key.startsWith('(idle)'));
    const sampled = busy.reduce((sum, [, us]) => sum + us, 0);
    console.log(`Chromium ${app.version}; mission events: ${total}; opened in ${openMs} ms`);
    console.log(
      `${sent} live events in ${SECONDS} s: ${frames.length} frames, longest ${Math.round(Math.max(...frames))} ms, ` +
        `over 50 ms: ${frames.filter((f) => f > 50).length}; busy ${(sampled / 1000).toFixed(0)} ms ` +
        `(${(sampled / 1000 / sent).toFixed(2)} ms per event)`,
    );
    console.log(`main thread with the mission open, no event arriving, ${idleTimes}`);
    console.log(`main thread while the live events arrived, ${liveTimes}`);
    console.log(
      `JS heap after GC: plain channel ${plainHeap.toFixed(1)} MiB, mission view ${missionHeap.toFixed(1)} MiB ` +
        `(+${(missionHeap - plainHeap).toFixed(1)}), after the live events ${liveHeap.toFixed(1)} MiB`,
    );
    if (trace.length > 0) {
      // Main-thread timeline events of the page, by name (nested events counted inside their parents too).
      const main = trace.find((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain')?.tid;
      const byName = new Map();
      for (const e of trace) {
        if (e.ph !== 'X' || e.tid !== main) continue;
        const entry = byName.get(e.name) ?? { ms: 0, count: 0 };
        entry.ms += (e.dur ?? 0) / 1000;
        entry.count += 1;
        byName.set(e.name, entry);
      }
      console.log('main-thread timeline events:');
      for (const [name, { ms, count }] of [...byName].sort((a, b) => b[1].ms - a[1].ms).slice(0, 25)) {
        console.log(`${ms.toFixed(1).padStart(8)} ms  ${String(count).padStart(6)}×  ${name}`);
      }
    }
    console.log('total time (with callees):');
    for (const [key, us] of topTotalTimes(profile, 40)) console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${key}`);
    console.log('self time (not idle):');
    for (const [key, us] of busy.slice(0, 40)) console.log(`${(us / 1000).toFixed(1).padStart(8)} ms  ${key}`);
  } finally {
    await app.close();
  }
}

try {
  await main();
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(0);
