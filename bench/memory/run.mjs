// Memory of the application with a 2,000-message channel open (dev instance with the
// large seed, signed in, channel paged back to its start and scrolled through once):
// total PSS of the host and all its WebKit processes, next to an empty WebKitGTK page
// (bench/host/floor.c), both with WebKit's compositing on and off, and the same UI in
// Debian's Chromium (PSS of its whole process tree). Prints figures; not part of CI.
// Needs a display: run it through run.sh.
//   node bench/memory/run.mjs HOST DEV_INSTANCE DIST FLOOR_BINARY
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import {
  benchProcessGroup,
  openChromium,
  openHost,
  pageHeap,
  pageOpenChannel,
  pagePageBack,
  pageScroll,
  prepareInstance,
  tmpWork,
} from '../conversation/world.mjs';
import { breakdown, processTree, totalMiB } from './pss.mjs';

const [hostBinary, devInstanceBinary, distDir, floorBinary] = process.argv.slice(2, 6).map((p) => resolve(p));
const SIZE = Number(process.env.VELNIX_BENCH_MESSAGES ?? 2000);
const SETTLE_MS = Number(process.env.VELNIX_BENCH_SETTLE_MS ?? 8000);
const work = tmpWork('velnix-memory-bench-');
const group = benchProcessGroup();
const settle = () => new Promise((r) => setTimeout(r, SETTLE_MS));

/** Opens the big channel, pages back to its start and scrolls through it once. */
async function fillChannel(app, world) {
  await app.run(pageOpenChannel, world.channels[0].id, 50);
  await app.run(pageOpenChannel, world.bigChannel, 50);
  const paged = await app.run(pagePageBack, SIZE);
  await app.run(pageScroll, 'down');
  await app.run(pageScroll, 'up');
  return paged.rows;
}

async function measureHost(world, compositing) {
  const host = await openHost(group, hostBinary, world.devUrl, work, { compositing });
  try {
    const rows = await fillChannel(host, world);
    await settle();
    // The driver itself is no part of the application.
    const tree = processTree(host.driverPid).slice(1);
    return { rows, mib: totalMiB(tree), detail: breakdown(tree) };
  } finally {
    await host.close();
  }
}

async function measureFloor(compositing) {
  const env = { ...process.env };
  if (compositing) delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  else env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
  const child = spawn(floorBinary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    await new Promise((ok, fail) => {
      const timer = setTimeout(() => fail(new Error('the empty page never painted')), 30_000);
      child.stdout.on('data', (d) => {
        if (String(d).includes('first paint at')) {
          clearTimeout(timer);
          ok();
        }
      });
    });
    await settle();
    const tree = processTree(child.pid);
    return { mib: totalMiB(tree), detail: breakdown(tree) };
  } finally {
    child.kill('SIGTERM');
  }
}

async function measureChromium(world) {
  const browser = await openChromium(distDir, world.devUrl);
  try {
    const rows = await fillChannel(browser, world);
    await settle();
    const heap = await browser.run(pageHeap);
    const tree = processTree(browser.browserPid);
    return { rows, mib: totalMiB(tree), detail: breakdown(tree), heap, version: browser.version, headless: browser.headless };
  } finally {
    await browser.close();
  }
}

const mb = (v) => `${v.toFixed(1).padStart(6)} MiB`;
let failed = false;
try {
  const world = await prepareInstance(group, devInstanceBinary, work, { seed: 'large', size: SIZE });
  const results = {};
  for (const compositing of [false, true]) {
    const key = compositing ? 'on' : 'off';
    results[key] = { host: await measureHost(world, compositing), floor: await measureFloor(compositing) };
  }
  const chromium = await measureChromium(world);
  console.log(`memory (total PSS), ${SIZE}-message channel open and scrolled through, measured ${SETTLE_MS / 1000} s after`);
  for (const key of ['off', 'on']) {
    const { host, floor } = results[key];
    const label = key === 'off' ? 'compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1)' : 'compositing on (WebKit default)';
    console.log(`  ${label}`);
    console.log(`    host, ${host.rows} rows:   ${mb(host.mib)}   [${host.detail}]`);
    console.log(`    empty WebKitGTK page: ${mb(floor.mib)}   [${floor.detail}]`);
    console.log(`    host − empty page:    ${mb(host.mib - floor.mib)}   (goal ≤ 60 MiB)`);
    console.log(`    host ÷ Chromium:      ${(host.mib / chromium.mib).toFixed(2).padStart(6)}       (goal ≤ 0.60)`);
  }
  console.log(`  Debian Chromium ${chromium.version}${chromium.headless ? ' (headless)' : ''}, ${chromium.rows} rows: ${mb(chromium.mib)}   [${chromium.detail}]`);
  if (chromium.heap) console.log(`    JavaScript heap: ${chromium.heap.usedMB.toFixed(1)} MiB used of ${chromium.heap.totalMB.toFixed(1)} MiB`);
} catch (error) {
  failed = true;
  console.error('benchmark failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
