// Idle cost of the host next to an empty WebKitGTK window (floor.c): signed in (stored
// session, no automation), the first channel open, nothing happening. For each target and
// window state (focused, unfocused) it prints CPU % of one core and wake-ups (context
// switches) per second, summed over the process and its WebKit processes, per process, and
// the threads that wake most (a timer thread shows as a round rate: 10/s, 1/s …).
//
// Run through idle-cost.sh (Xvfb, a session bus, the floor binary):
//   node bench/host/idle-cost.mjs HOST DEV_INSTANCE FLOOR
// VELNIX_IDLE_SECONDS (60) measured window, VELNIX_IDLE_SETTLE (15) seconds between the view
// drawn and focused (or not) and the measure, VELNIX_BENCH_RUNS (1) launches per target and state (medians),
// VELNIX_IDLE_COMPOSITING ("off,on") WebKit compositing modes.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { processGroup } from '../../tests/e2e/lib/harness.mjs';
import { signedInDesktop } from './storedSession.mjs';
import { difference, sampleTree } from './threadStats.mjs';

const [hostBinary, instanceBinary, floorBinary] = process.argv.slice(2).map((p) => resolve(p));
if (!floorBinary) throw new Error('usage: idle-cost.mjs HOST DEV_INSTANCE FLOOR');
const SECONDS = Number(process.env.VELNIX_IDLE_SECONDS ?? 60);
// 15 s: past the 10 s after the last input at which a caret stops blinking, as in any GTK field.
const SETTLE_S = Number(process.env.VELNIX_IDLE_SETTLE ?? 15);
const RUNS = Number(process.env.VELNIX_BENCH_RUNS ?? 1);
const MODES = (process.env.VELNIX_IDLE_COMPOSITING ?? 'off,on').split(',');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10_000 }).trim();
}

const rootWindow = () => execFileSync('xwininfo', ['-root'], { encoding: 'utf8' }).match(/Window id: (0x[0-9a-f]+)/)[1];

/** Gives the keyboard focus to the process's window, or takes it away (pointer moved off it too). */
async function setFocus(pid, focused) {
  const windows = xdotool('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean);
  if (windows.length === 0) throw new Error(`no window of ${pid}`);
  if (focused) {
    xdotool('mousemove', '600', '400');
    xdotool('windowfocus', windows[0]);
  } else {
    xdotool('mousemove', '1279', '859');
    xdotool('windowfocus', String(Number(rootWindow())));
  }
  await sleep(1_000);
  const holder = Number(xdotool('getwindowfocus'));
  return windows.map(Number).includes(holder) ? 'window' : 'elsewhere';
}

/** measureOnce, launched again (up to 3 times) when the view never comes (a loaded machine). */
async function measure(...args) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await measureOnce(...args);
    } catch (error) {
      if (attempt === 3) throw error;
      console.error(`launch ${attempt} failed, once more: ${error.message}`);
    }
  }
}

/** Launches `binary`, waits for `readyLine` on its stdout, settles, measures, ends it. */
async function measureOnce(binary, args, env, readyLine, focused) {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((ok, fail) => {
      let text = '';
      const timer = setTimeout(() => fail(new Error(`${binary}: no "${readyLine}" within 30 s (saw: ${text.trim()})`)), 30_000);
      child.stdout.on('data', (d) => {
        text += d;
        if (text.includes(readyLine)) {
          clearTimeout(timer);
          ok();
        }
      });
      child.once('exit', (code) => fail(new Error(`${binary} exited with ${code}`)));
    });
    // Focus first: coming to the front may start things (a pulse) that are no part of idling.
    const focus = await setFocus(child.pid, focused);
    await sleep(SETTLE_S * 1000);
    const before = sampleTree(child.pid);
    await sleep(SECONDS * 1000);
    const after = sampleTree(child.pid);
    return { focus, ...difference(before, after, SECONDS) };
  } finally {
    child.removeAllListeners('exit');
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    await sleep(500);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const pct = (v) => `${v.toFixed(2).padStart(6)} %`;
const rate = (v) => `${v.toFixed(1).padStart(7)}/s`;

function report(label, results) {
  const cpu = results.map((r) => r.total.cpuPercent);
  const wakeups = results.map((r) => r.total.wakeupsPerSecond);
  const focus = [...new Set(results.map((r) => r.focus))].join('/');
  console.log(
    `  ${label.padEnd(26)} CPU ${pct(median(cpu))} of one core, ${rate(median(wakeups))} wake-ups   (focus: ${focus}; runs: ${cpu.map((v) => v.toFixed(2)).join(' ')})`,
  );
  const last = results.at(-1);
  const byName = new Map();
  for (const p of last.processes) {
    const entry = byName.get(p.process) ?? { cpuPercent: 0, wakeupsPerSecond: 0 };
    entry.cpuPercent += p.cpuPercent;
    entry.wakeupsPerSecond += p.wakeupsPerSecond;
    byName.set(p.process, entry);
  }
  for (const [name, p] of [...byName].sort((a, b) => b[1].cpuPercent - a[1].cpuPercent)) {
    if (p.cpuPercent < 0.005 && p.wakeupsPerSecond < 0.05) continue;
    console.log(`      ${name.padEnd(22)} CPU ${pct(p.cpuPercent)}  ${rate(p.wakeupsPerSecond)}`);
  }
  const busy = [...last.threads].sort((a, b) => b.wakeupsPerSecond - a.wakeupsPerSecond).filter((t) => t.wakeupsPerSecond >= 0.5).slice(0, 6);
  if (busy.length) {
    console.log(`      threads waking most: ${busy.map((t) => `${t.process}/${t.name} ${t.wakeupsPerSecond.toFixed(1)}/s`).join(', ')}`);
  }
}

async function main() {
  const group = processGroup();
  const work = mkdtempSync(join(tmpdir(), 'velnix-idle-'));
  try {
    const { dirs } = await signedInDesktop(group, hostBinary, instanceBinary, work);
    const loadBefore = loadavg();
    console.log(`== idle cost over ${SECONDS} s, from ${SETTLE_S} s after the view is drawn and the focus set; median of ${RUNS} launch(es)`);
    for (const mode of MODES) {
      const env = { ...process.env, ...dirs };
      if (mode === 'off') env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
      else delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
      console.log(mode === 'off' ? 'compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1)' : 'compositing on (WebKit default)');
      for (const focused of [true, false]) {
        const results = { floor: [], host: [] };
        for (let i = 0; i < RUNS; i += 1) {
          // Interleaved, so that the machine's load touches both alike.
          results.floor.push(await measure(floorBinary, [], env, 'floor first paint', focused));
          results.host.push(await measure(hostBinary, ['--startup-timing'], env, 'velnix mark shell', focused));
        }
        const state = focused ? 'focused' : 'unfocused';
        report(`empty page, ${state}`, results.floor);
        report(`host signed in, ${state}`, results.host);
      }
    }
    const loadAfter = loadavg();
    console.log(`load average before ${loadBefore.map((v) => v.toFixed(2)).join(' ')}, after ${loadAfter.map((v) => v.toFixed(2)).join(' ')} (2 cores shared)`);
  } finally {
    await group.stopAll();
    rmSync(work, { recursive: true, force: true });
  }
}

await main();
