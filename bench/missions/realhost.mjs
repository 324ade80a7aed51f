// The mission view in the real host (WebKitGTK under Xvfb) against the dev instance, on a
// mission of 20,000 events: time to open it, time for one more live event to show, the
// longest frame while 50 events/s arrive, the processor time the host used meanwhile (less
// sensitive than frames to other programs on a shared machine) and while no event arrives,
// and the memory of the host with the view open against the same kind of channel drawn
// without it. Prints figures; asserts nothing.
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" \
//     node bench/missions/realhost.mjs HOST_BINARY DEV_INSTANCE_BINARY [EVENTS]
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import WebSocket from 'ws';
import {
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  signIn,
  startDemoInstance,
  startWebDriver,
} from '../../tests/e2e/lib/harness.mjs';
import { floodLive, floodedMission } from './floodedMission.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2, 4).map((p) => resolve(p));
const EVENTS = Number(process.argv[4] ?? 20_000);
const LIVE_RATE = 50; // events per second
const LIVE_SECONDS = 10;
const IDLE_SECONDS = 5;
/**
 * Memory is taken 4 s after each channel is shown, and again once the engine has had time to
 * collect what loading left behind (the 20,000 events' answer, its text and the merge's
 * temporaries): both channels alike, so the second difference is what the view keeps.
 */
const SETTLED_SECONDS = 20;
const SECRET = 'bench-missions';

const work = mkdtempSync(join(tmpdir(), 'velnix-bench-missions-'));
const group = processGroup();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const EVENT_COUNT = `return Number(document.querySelector('[data-mission-view] [data-event-count]')?.textContent ?? NaN);`;

/** Records when the shown event count changes, and every frame's length, from now on. */
const START_PROBES = `
  window.__bench = { counts: [], frames: [], last: performance.now(), running: true };
  const target = document.querySelector('[data-mission-view] [data-event-count]');
  new MutationObserver(() => window.__bench.counts.push([Number(target.textContent), Date.now()]))
    .observe(target, { childList: true, characterData: true, subtree: true });
  const tick = (now) => {
    const b = window.__bench;
    b.frames.push(now - b.last);
    b.last = now;
    if (b.running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

/** The host's process and every process below it. */
function hostTree(hostPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const pids = [];
  const walk = (pid) => {
    pids.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(hostPid);
  return pids;
}

/**
 * Memory of the host and its WebKit processes (MiB): summed proportional set size, and the
 * private part alone, which other programs sharing the same libraries do not change.
 */
function hostMemoryMiB(hostPid) {
  let pss = 0;
  let own = 0;
  for (const pid of hostTree(hostPid)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
      pss += field('Pss');
      own += field('Private_Clean') + field('Private_Dirty');
    } catch {
      // gone meanwhile
    }
  }
  return { pss: pss / 1024, own: own / 1024 };
}

/** CPU time (ms) the host and its WebKit processes used so far. */
function hostCpuMs(hostPid) {
  const tick = 1000 / 100; // USER_HZ
  let ticks = 0;
  for (const pid of hostTree(hostPid)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * tick;
}

function findHostPid(devUrl) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmd.startsWith(hostBinary) && cmd.includes(`--dev-instance-url=${devUrl}`)) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error('host process not found');
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

async function main() {
  const env = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, SECRET, env);
  const { camille, mission, path, total, plain } = await floodedMission(admin, EVENTS);

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);
    const hostPid = findHostPid(devUrl);
    await driver.executeScript(`window.location.hash = '#/channels/${plain.id}'`);
    await sleep(4000);
    const plainMemory = hostMemoryMiB(hostPid);
    await sleep((SETTLED_SECONDS - 4) * 1000);
    const plainSettled = hostMemoryMiB(hostPid);

    // Counts what reaches the page on the mission's sockets (diagnostics of a shortfall).
    await driver.executeScript(`
      const Native = window.WebSocket;
      window.__sockets = [];
      window.WebSocket = function (url, protocols) {
        const socket = new Native(url, protocols);
        if (String(url).includes('streams=signed')) {
          const record = { opened: Date.now(), data: 0, maxSeq: 0, closed: null, frames: 0, lastFrameAgoMs: 0, lastAt: 0 };
          window.__sockets.push(record);
          socket.addEventListener('message', (e) => {
            record.frames++;
            record.lastAt = Date.now();
            const m = /"seq":(\\d+)/.exec(e.data);
            if (m) { record.data++; record.maxSeq = Math.max(record.maxSeq, Number(m[1])); }
          });
          socket.addEventListener('close', (e) => { record.closed = [Date.now(), e.code]; });
        }
        return socket;
      };
      window.WebSocket.prototype = Native.prototype;
      Object.assign(window.WebSocket, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });`);
    const opened = Date.now();
    await driver.executeScript(`window.location.hash = '#/channels/${mission.channel_id}'`);
    await driver.wait(async () => (await driver.executeScript(EVENT_COUNT)) === total, 120_000, 'the mission never showed every event');
    const openMs = Date.now() - opened;
    await sleep(4000);
    const drawnRows = await driver.executeScript(`return document.querySelectorAll('[data-narrative] [data-entry]').length`);
    const missionMemory = hostMemoryMiB(hostPid);
    // What the open mission costs while nothing arrives (its spinners turn meanwhile).
    const idleCpuBefore = hostCpuMs(hostPid);
    await sleep(IDLE_SECONDS * 1000);
    const idleCpuMs = hostCpuMs(hostPid) - idleCpuBefore;
    await sleep((SETTLED_SECONDS - 4 - IDLE_SECONDS) * 1000);
    const missionSettled = hostMemoryMiB(hostPid);

    await driver.executeScript(START_PROBES);
    const sent = Date.now();
    await admin('POST', `${path}/flood?count=1`);
    await driver.wait(async () => (await driver.executeScript(EVENT_COUNT)) === total + 1, 10_000, 'the live event never showed');
    const [, shownAt] = (await driver.executeScript('return window.__bench.counts')).find(([n]) => n === total + 1);
    const oneEventMs = shownAt - sent;

    // A second listener outside the page, to tell the server's delivery from the page's.
    const { signed_stream_name: name } = await admin('GET', `${path}/stream_name?user_id=${camille.id}`);
    const listener = { data: 0, maxSeq: 0 };
    const socket = new WebSocket(`${devUrl.replace('http', 'ws')}/cable?streams=signed&token=`, 'actioncable-v1-json');
    socket.on('open', () =>
      socket.send(JSON.stringify({ command: 'subscribe', identifier: JSON.stringify({ channel: '$pubsub', signed_stream_name: name }) })),
    );
    socket.on('message', (raw) => {
      const frame = JSON.parse(String(raw));
      if (frame.message?.seq) {
        listener.data++;
        listener.maxSeq = Math.max(listener.maxSeq, frame.message.seq);
      }
    });
    await sleep(500);
    await driver.executeScript('window.__bench.frames = []');
    const cpuBefore = hostCpuMs(hostPid);
    const sentLive = await floodLive(admin, path, LIVE_SECONDS, LIVE_RATE);
    const expected = total + 1 + sentLive;
    const lastSent = Date.now();
    const liveCpuMs = hostCpuMs(hostPid) - cpuBefore;
    // Waits for the view to show every event; a shortfall is reported with what reached the page's
    // socket (the last frame's age tells a page still draining its socket from one cut off).
    let shortfall = null;
    await driver.wait(async () => (await driver.executeScript(EVENT_COUNT)) === expected, 60_000).catch(async () => {
      const { events_seq: stored } = await admin('GET', path);
      const pageSockets = await driver.executeScript(
        'return window.__sockets.map((r) => ({ ...r, lastFrameAgoMs: Date.now() - r.lastAt }))',
      );
      shortfall =
        `shown ${await driver.executeScript(EVENT_COUNT)} of ${expected} (stored ${stored}) 60 s after the last was sent; ` +
        `the page's sockets received ${JSON.stringify(pageSockets)}; a listener outside the page received ${listener.data} ` +
        `(last seq ${listener.maxSeq})`;
    });
    socket.close();
    const caughtUpMs = shortfall ? null : Date.now() - lastSent;
    const frames = await driver.executeScript('window.__bench.running = false; return window.__bench.frames');

    console.log(`mission events: ${total}`);
    console.log(`open the mission until every event is counted: ${openMs} ms (narrative entries drawn: ${drawnRows})`);
    console.log(`one more live event, sent to shown: ${oneEventMs} ms`);
    console.log(
      `${sentLive} live events in ${LIVE_SECONDS} s: ${frames.length} frames, longest ${Math.round(Math.max(...frames))} ms, ` +
        `p99 ${Math.round(percentile(frames, 99))} ms, over 50 ms: ${frames.filter((f) => f > 50).length}; ` +
        (shortfall ? `not all shown yet: ${shortfall}` : `all shown ${caughtUpMs} ms after the last was sent`),
    );
    console.log(`host + WebKit processes CPU while the live events arrived: ${Math.round(liveCpuMs)} ms in ${LIVE_SECONDS} s`);
    console.log(`host + WebKit processes CPU with the mission open, no event arriving: ${Math.round(idleCpuMs / IDLE_SECONDS)} ms per second`);
    const memoryLine = (what, plain, mission) =>
      `plain mission channel ${plain[what].toFixed(1)} MiB, with the mission view ${mission[what].toFixed(1)} MiB, ` +
      `difference ${(mission[what] - plain[what]).toFixed(1)} MiB`;
    console.log(`host PSS (host + WebKit processes): ${memoryLine('pss', plainMemory, missionMemory)}`);
    console.log(`host private memory (host + WebKit processes): ${memoryLine('own', plainMemory, missionMemory)}`);
    console.log(`settled, ${SETTLED_SECONDS} s after each was shown, host PSS: ${memoryLine('pss', plainSettled, missionSettled)}`);
    console.log(`settled, ${SETTLED_SECONDS} s after each was shown, host private memory: ${memoryLine('own', plainSettled, missionSettled)}`);
  } finally {
    await driver.quit().catch(() => {});
  }
}

try {
  await main();
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(0);
