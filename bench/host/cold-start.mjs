// Cold-start figures of the host next to an empty WebKitGTK window (floor.c):
//   (a) no stored session: launch to first paint and to the sign-in screen drawn;
//   (b) stored session (vault opening and restore included): launch to first paint and to
//       the signed-in shell's frame drawn.
// The host reports these moments itself under --startup-timing (the page posts a mark once
// a view has been drawn), so no WebDriver runs while measuring; WebDriver only signs in once
// beforehand, against a dev instance that approves by itself.
//
// Run through cold-start.sh (Xvfb, a session bus and the floor binary):
//   node bench/host/cold-start.mjs HOST DEV_INSTANCE FLOOR
// VELNIX_BENCH_BASELINE=/path/to/other/velnix measures that host too, interleaved (before/after).
// VELNIX_BENCH_TIMELINE=1 also prints every launch's steps, ms after launch, as they come.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { processGroup } from '../../tests/e2e/lib/harness.mjs';
import { signedInDesktop } from './storedSession.mjs';

const [hostBinary, instanceBinary, floorBinary] = process.argv.slice(2).map((p) => resolve(p));
if (!floorBinary) throw new Error('usage: cold-start.mjs HOST DEV_INSTANCE FLOOR');
const RUNS = Number(process.env.VELNIX_BENCH_RUNS ?? 10);
const BASELINE = process.env.VELNIX_BENCH_BASELINE ? resolve(process.env.VELNIX_BENCH_BASELINE) : null;
const TIMELINE = process.env.VELNIX_BENCH_TIMELINE === '1';
const RUN_TIMEOUT_MS = 30_000;
// A line of the host's (or the floor's) start-up timing: "velnix mark shell at 1234 us {…}".
const TIMING_LINE = /^(?:velnix|floor) (.+?) at (\d+) us ?(.*)$/;

const nowUs = () => Math.round((performance.timeOrigin + performance.now()) * 1000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Same conditions for every target: the caller's environment, its own XDG directories. */
function runEnv(dirs) {
  return { ...process.env, ...dirs };
}

function freshDirs() {
  const base = mkdtempSync(join(tmpdir(), 'velnix-cold-'));
  return {
    base,
    env: { XDG_DATA_HOME: join(base, 'data'), XDG_CONFIG_HOME: join(base, 'config'), XDG_CACHE_HOME: join(base, 'cache') },
  };
}

/**
 * Launches `command` and collects its timing lines (ms after launch) until every name in
 * `wanted` has been seen, or the run times out; then ends it.
 * Answers { ms: Map(name → ms), details: Map(name → text), incomplete }.
 */
async function timedRun(command, args, env, wanted) {
  const launchedAt = nowUs();
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const ms = new Map();
  const details = new Map();
  let buffer = '';
  let incomplete = false;
  try {
    await new Promise((resolveRun, rejectRun) => {
      const timer = setTimeout(() => {
        const seen = [...ms.keys()].join(', ') || 'nothing';
        console.error(`${command}: no ${wanted.join(', ')} within ${RUN_TIMEOUT_MS} ms (saw ${seen})`);
        incomplete = true;
        resolveRun();
      }, RUN_TIMEOUT_MS);
      child.stdout.on('data', (chunk) => {
        buffer += chunk;
        let newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
          const match = buffer.slice(0, newline).match(TIMING_LINE);
          buffer = buffer.slice(newline + 1);
          if (!match || ms.has(match[1])) continue;
          ms.set(match[1], (Number(match[2]) - launchedAt) / 1000);
          if (match[3]) details.set(match[1], match[3]);
        }
        if (wanted.every((name) => ms.has(name))) {
          clearTimeout(timer);
          resolveRun();
        }
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        rejectRun(new Error(`${command} exited with ${code} before ${wanted.join(', ')}`));
      });
    });
  } finally {
    child.removeAllListeners('exit');
    // Let the page finish what it writes at start (a renewed token) before ending it: a
    // session lost to a kill in the middle would turn the next runs into sign-in screens.
    if (!incomplete) await sleep(1_000);
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    // Let the WebKit helper processes go before the next start.
    await sleep(300);
  }
  return { ms, details, incomplete };
}

function median(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** One launch's steps in the order they came: "shell: first paint 1480, mark loading 1530, …". */
function printTimeline(name, { ms, details }) {
  const steps = [...ms].sort((a, b) => a[1] - b[1]).map(([step, at]) => `${step.replace(/^mark /, '')} ${Math.round(at)}`);
  const page = details.get('first paint');
  console.log(`  ${name}: ${steps.join(', ')}${page ? `  page ${page}` : ''}`);
}

async function main() {
  const group = processGroup();
  const work = mkdtempSync(join(tmpdir(), 'velnix-cold-start-'));
  try {
    // Stored session: a desktop whose browser approves at once, signed in once.
    const { dirs: signedInDirs } = await signedInDesktop(group, hostBinary, instanceBinary, work);

    const hosts = [{ label: '', binary: hostBinary }];
    if (BASELINE) hosts.push({ label: 'baseline ', binary: BASELINE });
    const targets = { floor: (env) => timedRun(floorBinary, [], env, ['first paint']) };
    for (const { label, binary } of hosts) {
      targets[`${label}signIn`] = (env) => timedRun(binary, ['--startup-timing'], env, ['first paint', 'mark sign-in']);
      targets[`${label}shell`] = () =>
        // A baseline from before the channel-list mark reports the shell only.
        timedRun(binary, ['--startup-timing'], runEnv(signedInDirs), label ? ['first paint', 'mark shell'] : ['first paint', 'mark shell', 'mark channel-list']);
    }
    const results = Object.fromEntries(Object.keys(targets).map((name) => [name, []]));
    const loadBefore = loadavg();
    // Interleaved, so that a change of machine load touches every target alike.
    for (let i = 0; i < RUNS; i++) {
      for (const [name, run] of Object.entries(targets)) {
        const dirs = freshDirs();
        try {
          const result = await run(runEnv(dirs.env));
          results[name].push(result);
          if (TIMELINE) printTimeline(name, result);
        } finally {
          rmSync(dirs.base, { recursive: true, force: true });
        }
      }
    }
    const loadAfter = loadavg();

    const column = (name, key) => results[name].map((r) => r.ms.get(key));
    const pageTiming = (name, field) =>
      results[name].map((r) => {
        try {
          return JSON.parse(r.details.get('first paint') ?? '')[field];
        } catch {
          return NaN;
        }
      });
    const row = (label, values) =>
      console.log(`${label.padEnd(52)} ${String(Math.round(median(values))).padStart(6)} ms   (runs: ${values.map((v) => Math.round(v)).join(' ')})`);

    console.log(`== cold start, median of ${RUNS} launches each, ms after launch ("page:" rows: after navigation start)`);
    console.log(`   load average before ${loadBefore.map((v) => v.toFixed(2)).join(' ')}, after ${loadAfter.map((v) => v.toFixed(2)).join(' ')}`);
    const floor = median(column('floor', 'first paint'));
    // Launch to navigation start: process, toolkit, web process; the rest happens in the page.
    const beforeNavigation = (name) => results[name].map((r, i) => column(name, 'first paint')[i] - pageTiming(name, 'now')[i]);
    row('floor: empty WebKitGTK page, first paint', column('floor', 'first paint'));
    row('floor: launch to navigation start', beforeNavigation('floor'));
    for (const { label } of hosts) {
      row(`${label}(a) no stored session: first paint`, column(`${label}signIn`, 'first paint'));
      row(`${label}(a) no stored session: sign-in screen drawn`, column(`${label}signIn`, 'mark sign-in'));
      row(`${label}(a) launch to navigation start`, beforeNavigation(`${label}signIn`));
      row(`${label}(a) page: module scripts run (DOMContentLoaded)`, pageTiming(`${label}signIn`, 'domContentLoaded'));
      row(`${label}(a) page: load event`, pageTiming(`${label}signIn`, 'load'));
      row(`${label}(a) page: first paint`, pageTiming(`${label}signIn`, 'now'));
      row(`${label}(b) stored session: first paint`, column(`${label}shell`, 'first paint'));
      row(`${label}(b) stored session: shell frame drawn`, column(`${label}shell`, 'mark shell'));
      row(`${label}(b) stored session: channel list drawn`, column(`${label}shell`, 'mark channel-list'));
      const flashes = results[`${label}shell`].filter((r) => r.ms.has('mark sign-in')).length;
      const incomplete = [...results[`${label}signIn`], ...results[`${label}shell`]].filter((r) => r.incomplete).length;
      console.log(`${label}(b) runs that drew the sign-in screen first: ${flashes} of ${RUNS}; incomplete runs: ${incomplete}`);
      // Every other step the page reported, in the order of their medians: where the time goes.
      for (const [target, title] of [[`${label}signIn`, '(a)'], [`${label}shell`, '(b)']]) {
        const names = [...new Set(results[target].flatMap((r) => [...r.ms.keys()]))].filter((n) => n.startsWith('mark '));
        const steps = names.map((n) => [n, median(column(target, n))]).sort((x, y) => x[1] - y[1]);
        console.log(`${label}${title} steps: ${steps.map(([n, v]) => `${n.slice(5)} ${Math.round(v)}`).join(', ')}`);
      }
      const over = (name) => Math.round(median(column(name, 'first paint')) - floor);
      console.log(`${label}first paint over the floor: (a) +${over(`${label}signIn`)} ms, (b) +${over(`${label}shell`)} ms`);
    }
  } finally {
    await group.stopAll();
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
