// Where the web process's memory goes, stage by stage in one host session: signed in with
// a small channel open, the 2,000-message channel paged back, scrolled through, then left
// for a small channel. At each stage: PSS of the host's processes, the web process's
// private dirty memory split by kind of mapping (malloc heap, anonymous: the JavaScript
// heap and WebKit's own allocators, shared buffers, libraries), and the page's element
// count; with VELNIX_BENCH_MAPPINGS=N also its N largest anonymous mappings. With
// --chromium DIST the same stages in Debian's Chromium instead, which can tell its
// JavaScript heap after a collection and every DOM node still alive, attached or not.
// Needs a display: run it through stages.sh.
//   node bench/memory/stages.mjs HOST DEV_INSTANCE [--compositing | --chromium DIST]
import { readFileSync, rmSync } from 'node:fs';
import { resolve } from 'node:path';
import { benchProcessGroup, openChromium, openHost, pageOpenChannel, pagePageBack, pageScroll, prepareInstance, tmpWork } from '../conversation/world.mjs';
import { breakdown, processTree, totalMiB } from './pss.mjs';

const args = process.argv.slice(2);
const compositing = args.includes('--compositing');
const chromiumDist = args.includes('--chromium') ? resolve(args[args.indexOf('--chromium') + 1]) : null;
const [hostBinary, devInstanceBinary] = args.filter((a, i) => !a.startsWith('--') && args[i - 1] !== '--chromium').map((p) => resolve(p));
const SIZE = Number(process.env.VELNIX_BENCH_MESSAGES ?? 2000);
const SETTLE_MS = Number(process.env.VELNIX_BENCH_SETTLE_MS ?? 8000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The kind of a mapping from its smaps header line. */
function kindOf(header) {
  const name = header.trim().split(/\s+/).slice(5).join(' ');
  if (name === '') return 'anonymous';
  if (name === '[heap]') return 'malloc heap';
  if (name.startsWith('[stack')) return 'stacks';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm') || name.includes('(deleted)')) return 'shared buffers';
  if (/\.so(\.|$)/.test(name)) return 'libraries';
  return 'other files';
}

/** The anonymous mappings holding the most private dirty memory: size of the range and kB. */
function largestAnonymous(pid, count) {
  const found = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) {
      const [range] = line.split(' ');
      const [from, to] = range.split('-').map((h) => parseInt(h, 16));
      current = kindOf(line) === 'anonymous' ? { rangeMiB: (to - from) / 1048576, kb: 0 } : null;
      if (current) found.push(current);
    } else if (current && line.startsWith('Private_Dirty:')) current.kb = Number(line.split(/\s+/)[1]);
  }
  return found.sort((a, b) => b.kb - a.kb).slice(0, count);
}

/** Private dirty kB of a process per kind of mapping. */
function privateDirtyByKind(pid) {
  const kinds = {};
  let kind = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    if (/^[0-9a-f]+-[0-9a-f]+ /.test(line)) kind = kindOf(line);
    else if (kind && line.startsWith('Private_Dirty:')) kinds[kind] = (kinds[kind] ?? 0) + Number(line.split(/\s+/)[1]);
  }
  return kinds;
}

function pageFacts() {
  const list = document.querySelector('[data-message-scroll]');
  return Promise.resolve({
    elements: document.getElementsByTagName('*').length,
    rowsInList: list ? Number(list.dataset.messageCount ?? 0) : 0,
  });
}

const work = tmpWork('velnix-memory-stages-');
const group = benchProcessGroup();
let failed = false;
try {
  const world = await prepareInstance(group, devInstanceBinary, work, { seed: 'large', size: SIZE });
  const host = chromiumDist ? await openChromium(chromiumDist, world.devUrl) : await openHost(group, hostBinary, world.devUrl, work, { compositing });
  const cdp = chromiumDist ? await host.page.context().newCDPSession(host.page) : null;
  console.log(`where the memory goes, ${chromiumDist ? 'Chromium' : `compositing ${compositing ? 'on' : 'off'}`}, ${SETTLE_MS / 1000} s after each stage (MiB)`);
  const stage = async (label) => {
    await sleep(SETTLE_MS);
    if (cdp) {
      // Chromium tells its JavaScript heap and every DOM node still alive, detached or not.
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      const counters = await cdp.send('Memory.getDOMCounters');
      const facts = await host.run(pageFacts);
      console.log(`  ${label.padEnd(28)} JS heap ${(usedSize / 1048576).toFixed(1)} after a collection; DOM nodes alive ${counters.nodes}, listeners ${counters.jsEventListeners}; ${facts.elements} elements in the document, ${facts.rowsInList} rows`);
      return;
    }
    const tree = processTree(host.driverPid).slice(1);
    const web = tree.find((p) => p.name.startsWith('WebKitWebProces'));
    const kinds = web ? privateDirtyByKind(web.pid) : {};
    const facts = await host.run(pageFacts);
    const split = Object.entries(kinds)
      .sort((a, b) => b[1] - a[1])
      .map(([k, kb]) => `${k} ${(kb / 1024).toFixed(1)}`)
      .join(', ');
    console.log(`  ${label.padEnd(28)} PSS ${totalMiB(tree).toFixed(1)} [${breakdown(tree)}]`);
    console.log(`  ${''.padEnd(28)} web process private dirty: ${split}; ${facts.elements} elements, ${facts.rowsInList} rows`);
    if (web && process.env.VELNIX_BENCH_MAPPINGS) {
      const top = largestAnonymous(web.pid, Number(process.env.VELNIX_BENCH_MAPPINGS));
      console.log(`  ${''.padEnd(28)} largest anonymous: ${top.map((m) => `${(m.kb / 1024).toFixed(1)} in ${m.rangeMiB.toFixed(1)}`).join(', ')}`);
    }
  };
  await host.run(pageOpenChannel, world.channels[0].id, 50);
  await stage('small channel open');
  await host.run(pageOpenChannel, world.bigChannel, 50);
  await host.run(pagePageBack, SIZE);
  await stage(`${SIZE} rows paged back`);
  await host.run(pageScroll, 'down');
  await host.run(pageScroll, 'up');
  await stage('scrolled through');
  await host.run(pageOpenChannel, world.channels[1]?.id ?? world.channels[0].id, 50);
  await stage('left for a small channel');
  await stage('… and later');
  await host.close();
} catch (error) {
  failed = true;
  console.error('benchmark failed:', error?.stack ?? error);
} finally {
  await group.stopAll();
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
