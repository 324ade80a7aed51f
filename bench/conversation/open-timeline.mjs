// Where the time of opening a channel goes, in the real UI in Debian's Chromium signed in
// to a dev instance (large seed): for each open, the hashchange event, the first DOM
// change, the requests, the long tasks and the end, in ms after the navigation. A tool
// for finding what to speed up, not a benchmark.
//   node bench/conversation/open-timeline.mjs DEV_INSTANCE DIST [opens]
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { benchProcessGroup, openChromium, pageOpenChannelTimeline, prepareInstance, tmpWork } from './world.mjs';

const [devInstanceBinary, distDir] = process.argv.slice(2, 4).map((p) => resolve(p));
const opens = Number(process.argv[4] ?? 6);
const work = tmpWork('velnix-open-timeline-');
const group = benchProcessGroup();
let failed = false;
try {
  const world = await prepareInstance(group, devInstanceBinary, work, { seed: 'large', size: 50 });
  const browser = await openChromium(distDir, world.devUrl);
  try {
    for (let i = 0, k = 0; i < opens; k += 1) {
      const channel = world.channels[k % world.channels.length];
      // Opening the channel already on screen changes nothing: take the next one.
      if ((await browser.run(() => window.location.hash)).endsWith(channel.id)) continue;
      i += 1;
      const t = await browser.run(pageOpenChannelTimeline, channel.id, 50);
      const requests = t.requests.map((r) => `${r.path.split('/').slice(-1)[0]} ${r.start}→${r.end}`).join(', ');
      const tasks = t.longTasks.map((l) => `${l.start}+${l.ms}`).join(', ') || 'none';
      console.log(`open ${i}: ${t.total} ms; hashchange ${t.hashChange}, first DOM change ${t.firstDomChange}; requests: ${requests}; long tasks: ${tasks}`);
    }
  } finally {
    await browser.close();
  }
} catch (error) {
  failed = true;
  console.error('timeline failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
