// The conversation view in the real application, signed in to a dev instance: the host
// (WebKitGTK, through WebKitWebDriver) and the same UI files in Debian's Chromium.
// Opens 50-message channels, pages a 2,000-message channel back to 1,000 and then
// 2,000 rows, and scrolls it end to end. Prints figures; not part of the test suite.
// Needs a display: run it through run-app-bench.sh.
//   node bench/conversation/run-app-bench.mjs HOST DEV_INSTANCE DIST [runs]
import { execFile } from 'node:child_process';
import { rmSync } from 'node:fs';
import { promisify } from 'node:util';
import { resolve } from 'node:path';
import {
  benchProcessGroup,
  median,
  openChromium,
  openHost,
  pageOpenChannel,
  pagePageBack,
  pageScroll,
  prepareInstance,
  tmpWork,
} from './world.mjs';

const [hostBinary, devInstanceBinary, distDir] = process.argv.slice(2, 5).map((p) => resolve(p));
const runs = Number(process.argv[5] ?? 15);
const work = tmpWork('velnix-app-bench-');
const group = benchProcessGroup();
const f = (ms) => `${ms.toFixed(1)} ms`;
const run = promisify(execFile);

async function measure(app, world) {
  const open50 = [];
  for (let i = 0; i < runs; i += 1) {
    const channel = world.channels[i % world.channels.length];
    open50.push(await app.run(pageOpenChannel, channel.id, 50));
  }
  await app.run(pageOpenChannel, world.bigChannel, 50);
  const to1000 = await app.run(pagePageBack, 1000);
  const to2000 = await app.run(pagePageBack, 2000);
  const scroll = await app.run(pageScroll, 'up');
  return { open50, to1000, to2000, scroll };
}

/** The scroll floor (bench/conversation/scroll-floor.c) in one compositing mode, or null without it. */
async function scrollFloor(compositing) {
  if (!process.env.SCROLL_FLOOR) return null;
  const env = { ...process.env };
  if (compositing) delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  else env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
  const { stdout } = await run(process.env.SCROLL_FLOOR, [], { env, timeout: 120_000 });
  const line = stdout.split('\n').find((l) => l.startsWith('scroll floor {'));
  return line ? JSON.parse(line.slice('scroll floor '.length)) : null;
}

function report(name, r) {
  console.log(name);
  console.log(`  open a 50-message channel, fully drawn: median ${f(median(r.open50))} over ${r.open50.length} runs (min ${f(Math.min(...r.open50))}, max ${f(Math.max(...r.open50))})`);
  console.log(`  page back to 1,000 rows (${r.to1000.pages} older pages of 50, real requests): ${f(r.to1000.ms)}, ${f(r.to1000.ms / Math.max(1, r.to1000.pages))} a page`);
  console.log(`  page on to 2,000 rows (${r.to2000.pages} more pages): ${f(r.to2000.ms)}, ${f(r.to2000.ms / Math.max(1, r.to2000.pages))} a page (${r.to2000.rows} messages in the list of "${r.to2000.title}")`);
  console.log(`  scroll ${r.to2000.rows} rows end to top: longest frame ${f(r.scroll.longestMs)}, median ${f(r.scroll.medianMs)} over ${r.scroll.frames} frames`);
}

let failed = false;
try {
  const world = await prepareInstance(group, devInstanceBinary, work, { seed: 'large', size: 2000 });
  for (const compositing of [false, true]) {
    const host = await openHost(group, hostBinary, world.devUrl, work, { compositing });
    try {
      report(`real host (WebKitGTK), compositing ${compositing ? 'on (WebKit default)' : 'off (WEBKIT_DISABLE_COMPOSITING_MODE=1)'}`, await measure(host, world));
    } finally {
      await host.close();
    }
    const floor = await scrollFloor(compositing);
    if (floor) console.log(`  bare WebKitGTK window, 2,000 static rows, same scroll: longest frame ${f(floor.longestMs)}, median ${f(floor.medianMs)} over ${floor.frames} frames`);
  }
  if (!process.env.SKIP_CHROMIUM) {
    const browser = await openChromium(distDir, world.devUrl);
    try {
      report(`same UI in Debian Chromium ${browser.version}${browser.headless ? ' (headless)' : ''}`, await measure(browser, world));
    } finally {
      await browser.close();
    }
  }
} catch (error) {
  failed = true;
  console.error('benchmark failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
