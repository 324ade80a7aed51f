// A long session in the real host: others post, reply, react and edit at a steady rate
// over many channels through the dev instance's control interface, while the user opens
// another channel every so often. Prints the memory of the host and its WebKit processes
// (summed PSS) each minute, with what the page can tell of itself, and the growth from a
// warm-up minute to the end. Needs a display: run it through run.sh.
//   node bench/longrun/run.mjs HOST DEV_INSTANCE [--minutes 60] [--rate 5] [--channels 20]
//     [--switch-seconds 30] [--from 5] [--seed demo|large] [--compositing] [--scroll-pages 0]
//     [--chromium DIST]
// --scroll-pages N: after each switch the user also pages N older pages back.
// --chromium DIST: the same session with the UI files of DIST in Debian's Chromium, which
// also tells its JavaScript heap after a collection and the DOM nodes still alive (a
// growth there is the application's own; one only in the host is the engine's).
import { rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { adminClient, startDevInstance } from '../../tests/e2e/lib/harness.mjs';
import { ADMIN_SECRET, benchProcessGroup, openChromium, openHost, tmpWork } from '../conversation/world.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { breakdown, processTree, totalMiB } from '../memory/pss.mjs';

const { values: opts, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    minutes: { type: 'string', default: '60' },
    rate: { type: 'string', default: '5' },
    channels: { type: 'string', default: '20' },
    'switch-seconds': { type: 'string', default: '30' },
    from: { type: 'string' },
    seed: { type: 'string', default: 'demo' },
    history: { type: 'string', default: '200' },
    compositing: { type: 'boolean', default: false },
    'scroll-pages': { type: 'string', default: '0' },
    chromium: { type: 'string' },
  },
});
const [hostBinary, devInstanceBinary] = positionals.map((p) => resolve(p));
const minutes = Number(opts.minutes);
const rate = Number(opts.rate);
const channelCount = Number(opts.channels);
const switchMs = Number(opts['switch-seconds']) * 1000;
const fromMinute = Number(opts.from ?? Math.min(5, Math.floor(minutes / 2)));
if (!hostBinary || !devInstanceBinary || !(minutes > 0) || !(rate > 0) || !(channelCount > 0) || !(fromMinute < minutes)) {
  console.error('usage: run.mjs HOST DEV_INSTANCE [--minutes N] [--rate R] [--channels C] [--switch-seconds S] [--from M]');
  process.exit(2);
}

const WORDS = ['relecture du bail', 'point budget', 'annexe envoyée', 'réunion jeudi', 'préavis trois mois', 'on valide', 'voir le tableau **joint**'];
const EMOJIS = ['👍', '🎉', '👀', '✅'];
const pick = (items) => items[Math.floor(Math.random() * items.length)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Others at work: one action every 1/rate s, spread evenly over the channels. */
function traffic(admin, others, channels) {
  const roots = new Map(channels.map((c) => [c.id, []]));
  const figures = { posted: 0, replied: 0, reacted: 0, edited: 0, failed: 0 };
  let serial = 0;
  const post = async (channelId, parentId) => {
    serial += 1;
    const m = await admin('POST', '/admin/messages', {
      channel_id: channelId,
      user_id: pick(others).id,
      content: `[${parentId ? 'r' : 'm'}${serial}] ${pick(WORDS)} — ${'texte '.repeat(1 + (serial % 12))}`,
      ...(parentId ? { parent_id: parentId } : {}),
    });
    return m;
  };
  const act = async () => {
    const channel = pick(channels);
    const live = roots.get(channel.id);
    const roll = Math.random();
    if (live.length === 0 || roll < 0.45) {
      const m = await post(channel.id);
      live.push({ id: m.id, edits: 0 });
      if (live.length > 200) live.shift();
      figures.posted += 1;
    } else if (roll < 0.7) {
      await post(channel.id, pick(live).id);
      figures.replied += 1;
    } else if (roll < 0.88) {
      await admin('POST', `/admin/messages/${pick(live).id}/reactions`, { user_id: pick(others).id, emoji: pick(EMOJIS) });
      figures.reacted += 1;
    } else {
      const target = pick(live);
      target.edits += 1;
      await admin('PATCH', `/admin/messages/${target.id}`, { content: `${pick(WORDS)} (revu ${target.edits})` });
      figures.edited += 1;
    }
  };
  let running = true;
  const loop = (async () => {
    const period = 1000 / rate;
    let next = Date.now();
    const inFlight = new Set();
    while (running) {
      next += period;
      // A slow answer does not slow the pace; a few requests may overlap.
      if (inFlight.size < 8) {
        const p = act().catch(() => (figures.failed += 1)).finally(() => inFlight.delete(p));
        inFlight.add(p);
      } else figures.failed += 1;
      await sleep(Math.max(0, next - Date.now()));
    }
    await Promise.all(inFlight);
  })();
  return { figures, stop: () => ((running = false), loop) };
}

/**
 * Private dirty memory of the processes in MiB (heaps, caches, anything written): unlike
 * PSS and the private clean pages it does not move when other programs on the machine
 * start or stop mapping the same libraries, so it shows the session's own growth.
 */
function privateMiB(tree) {
  let kb = 0;
  for (const { pid } of tree) {
    try {
      const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Private_Dirty:\s+(\d+) kB/m);
      if (match) kb += Number(match[1]);
    } catch {
      // gone
    }
  }
  return kb / 1024;
}

/** What the page tells of itself: DOM elements, rows of the open list, JS heap where exposed. */
function pageFacts() {
  const m = performance.memory;
  const list = document.querySelector('[data-message-scroll]');
  return Promise.resolve({
    elements: document.getElementsByTagName('*').length,
    rows: list ? Number(list.dataset.messageCount ?? 0) : 0,
    heapMiB: m ? m.usedJSHeapSize / 1048576 : null,
  });
}

/** Opens the channel; with `pages`, then loads that many older pages as the user's scrolling up does. */
async function openChannel(channelId, pages) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  window.location.hash = `#/channels/${channelId}`;
  const deadline = performance.now() + 20_000;
  for (let done = 0; done < pages && performance.now() < deadline; ) {
    const button = [...document.querySelectorAll('[data-message-scroll] button')].find(
      (b) => b.textContent.trim() === 'Charger les messages précédents',
    );
    if (button && window.location.hash === `#/channels/${channelId}`) {
      const before = Number(document.querySelector('[data-message-scroll]')?.dataset.messageCount ?? 0);
      button.click();
      while (Number(document.querySelector('[data-message-scroll]')?.dataset.messageCount ?? 0) === before && performance.now() < deadline) await frame();
      done += 1;
    }
    await frame();
  }
  return true;
}

const work = tmpWork('velnix-longrun-');
const group = benchProcessGroup();
let failed = false;
try {
  const devUrl = await startDevInstance(
    group,
    devInstanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', opts.seed, '--auto-approve=camille', '--admin-secret', ADMIN_SECRET],
    process.env,
  );
  const admin = adminClient(devUrl, ADMIN_SECRET);
  const { users } = await admin('GET', '/admin/users');
  const me = users.find((u) => u.username === 'camille');
  const others = users.filter((u) => u.id !== me.id && u.actorType !== 'bot').slice(0, 4);
  const channels = [];
  for (let i = 0; i < channelCount; i += 1) {
    const c = await admin('POST', '/admin/channels', {
      name: `longue-${String(i + 1).padStart(2, '0')}`,
      creator_id: others[0].id,
      member_ids: [me.id, ...others.slice(1).map((u) => u.id)],
      channel_type: 'public',
    });
    channels.push(c);
  }
  // History enough that a channel has older pages to scroll back to.
  const history = Number(opts.history);
  await Promise.all(
    channels.map(async (c) => {
      for (let i = 0; i < history; i += 1) {
        await admin('POST', '/admin/messages', { channel_id: c.id, user_id: pick(others).id, content: `historique ${i} — ${pick(WORDS)}` });
      }
    }),
  );
  const host = opts.chromium
    ? await openChromium(resolve(opts.chromium), devUrl)
    : await openHost(group, hostBinary, devUrl, work, { compositing: opts.compositing });
  const cdp = opts.chromium ? await host.page.context().newCDPSession(host.page) : null;
  const rootPid = opts.chromium ? host.browserPid : host.driverPid;
  console.log(
    `long session: ${minutes} min, ${rate} actions/s over ${channelCount} channels (posts, replies, reactions, edits), ` +
      `a channel switch every ${switchMs / 1000} s (then ${opts['scroll-pages']} older pages), ` +
      `${opts.chromium ? 'Chromium' : `compositing ${opts.compositing ? 'on' : 'off'}`}, seed ${opts.seed}`,
  );
  const load = traffic(admin, others, channels);
  const started = Date.now();
  let switches = 0;
  const switchOnce = () => {
    switches += 1;
    host.run(openChannel, channels[switches % channels.length].id, Number(opts['scroll-pages'])).catch(() => {});
  };
  // Half a period off the minute, so a sample never lands on a channel being opened.
  let switcher = setTimeout(() => {
    switchOnce();
    switcher = setInterval(switchOnce, switchMs);
  }, switchMs / 2);
  await host.run(openChannel, channels[0].id, 0);
  const samples = [];
  for (let minute = 1; minute <= minutes; minute += 1) {
    await sleep(Math.max(0, started + minute * 60_000 - Date.now()));
    // The driver itself is no part of the application; Chromium's root process is.
    const tree = processTree(rootPid).slice(cdp ? 0 : 1);
    const facts = await host.run(pageFacts).catch(() => ({}));
    if (cdp) {
      await cdp.send('HeapProfiler.collectGarbage');
      facts.heapMiB = (await cdp.send('Runtime.getHeapUsage')).usedSize / 1048576;
      facts.nodes = (await cdp.send('Memory.getDOMCounters')).nodes;
    }
    const sample = { minute, mib: totalMiB(tree), uss: privateMiB(tree), ...facts };
    samples.push(sample);
    const heap = sample.heapMiB == null ? 'n/a' : `${sample.heapMiB.toFixed(1)} MiB${cdp ? ` after a collection, ${sample.nodes} DOM nodes alive` : ''}`;
    console.log(
      `  minute ${String(minute).padStart(2)}: PSS ${sample.mib.toFixed(1)} MiB (${breakdown(tree)}), private dirty ${sample.uss.toFixed(1)} MiB; ` +
        `JS heap ${heap}; ${sample.elements} elements, ${sample.rows} rows in the open list`,
    );
  }
  clearTimeout(switcher);
  clearInterval(switcher);
  await load.stop();
  const at = (m) => samples.find((s) => s.minute === m);
  const first = at(fromMinute) ?? samples[0];
  const last = samples.at(-1);
  const span = samples.filter((s) => s.minute >= first.minute);
  // Least-squares slope over the measured span, for the projection to a full hour.
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const slopeOf = (key) => {
    if (span.length < 2) return 0;
    const mx = mean(span.map((s) => s.minute));
    const my = mean(span.map((s) => s[key]));
    return span.reduce((a, s) => a + (s.minute - mx) * (s[key] - my), 0) / span.reduce((a, s) => a + (s.minute - mx) ** 2, 0);
  };
  console.log(`  traffic: ${JSON.stringify(load.figures)}, ${switches} switches`);
  for (const [key, name] of [['mib', 'PSS'], ['uss', 'private dirty'], ...(cdp ? [['heapMiB', 'JavaScript heap']] : [])]) {
    const slope = slopeOf(key);
    console.log(
      `  ${name} growth from minute ${first.minute} to ${last.minute}: ${(last[key] - first[key]).toFixed(1)} MiB ` +
        `(slope ${slope.toFixed(2)} MiB/min, ${(slope * 55).toFixed(1)} MiB over minutes 5-60 at that pace)`,
    );
  }
  await host.close();
} catch (error) {
  failed = true;
  console.error('benchmark failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
