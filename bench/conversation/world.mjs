// What the real-application benchmarks share: a dev instance holding the channels to
// open, the application signed in to it (the real host through WebKitWebDriver, or the
// same UI files in Debian's Chromium with a stand-in host), and the in-page measures.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adminClient, processGroup, startDevInstance } from '../../tests/e2e/lib/harness.mjs';

// The signed-in application: shared with the reliability suite.
export { openChromium, openHost } from '../../tests/e2e/lib/apps.mjs';

export const ADMIN_SECRET = 'bench-admin';
const SIGN_IN_USER = 'camille';

// ---- dev instance ----------------------------------------------------------------------

const TEXTS = [
  'Bonjour à tous ! La revue du **bail commercial** est prévue pour jeudi.',
  'Voici le plan :\n\n1. relire les clauses\n2. vérifier les annexes\n3. envoyer au client',
  'Le fichier `annexe-2.pdf` est dans le dossier partagé, voir https://exemple.fr/dossier :)',
  "> Attention à la clause d'indexation\n\nBien noté, je la reprends.",
  'Résumé : trois points restent ouverts, dont la durée du préavis.',
  'Parfait, on valide comme ça.',
  '```ts\nconst total = loyers.reduce((a, b) => a + b, 0);\n```',
  '| clé | valeur |\n|---|---|\n| préavis | 3 mois |\n| dépôt | 2 loyers |',
];

async function inBatches(count, width, task) {
  let next = 0;
  const worker = async () => {
    while (next < count) await task(next++);
  };
  await Promise.all(Array.from({ length: width }, worker));
}

/**
 * Starts a dev instance (`seed`: demo or large) with a channel of `size` messages by four
 * people, the signed-in user among them, and makes that user a member of a few of the
 * seeded channels. Answers { devUrl, bigChannel, channels: [{ id, size }] }.
 */
export async function prepareInstance(group, devInstanceBinary, work, { seed = 'large', size = 2000, env = process.env } = {}) {
  const devUrl = await startDevInstance(
    group,
    devInstanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', seed, `--auto-approve=${SIGN_IN_USER}`, '--admin-secret', ADMIN_SECRET],
    env,
  );
  const admin = adminClient(devUrl, ADMIN_SECRET);
  const { users } = await admin('GET', '/admin/users');
  const me = users.find((u) => u.username === SIGN_IN_USER);
  const others = users.filter((u) => u.id !== me.id && u.actorType !== 'bot').slice(0, 3);
  const people = [me, ...others];
  const big = await admin('POST', '/admin/channels', {
    name: `bench-${size}`,
    creator_id: me.id,
    channel_type: 'public',
    member_ids: others.map((u) => u.id),
  });
  // Posted in order: runs of three messages per sender, like a conversation.
  for (let i = 0; i < size; i += 1) {
    const sender = people[Math.floor(i / 3) % people.length];
    await admin('POST', '/admin/messages', { channel_id: big.id, user_id: sender.id, content: `${TEXTS[(i * 5) % TEXTS.length]} (#${i})` });
  }
  const { channels } = await admin('GET', '/admin/channels');
  const seeded = channels.filter((c) => c.id !== big.id && c.channelType !== 'direct').slice(0, 8);
  await inBatches(seeded.length, 4, async (i) => {
    await admin('POST', '/admin/memberships', { channel_id: seeded[i].id, user_id: me.id, role: 'member' }).catch(() => {});
  });
  const sized = await Promise.all(
    seeded.map(async (c) => ({ id: c.id, size: (await admin('GET', `/admin/channels/${c.id}/messages`)).messages.filter((m) => !m.parentId).length })),
  );
  return { devUrl, bigChannel: big.id, channels: sized.filter((c) => c.size >= 50) };
}

// ---- in-page measures (plain functions, serialised into the page) ----------------------

/**
 * Opens the channel from the one on screen (the home route leads back to a channel);
 * ms until the new channel's list holds `rows` messages, is drawn in its first position
 * (the rows in view) and painted.
 */
export async function pageOpenChannel(channelId, rows) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // A new list (one per channel) holding the rows, drawn in its first position; the one
  // on screen when the channel is already open (the home route may lead to it).
  const previous = window.location.hash === `#/channels/${channelId}` ? null : document.querySelector('[data-message-scroll]');
  const drawn = () => {
    const list = document.querySelector('[data-message-scroll]');
    if (!list || list === previous || list.dataset.positioned === undefined) return 0;
    return Number(list.dataset.messageCount);
  };
  await frame();
  const started = performance.now();
  const deadline = started + 30_000;
  window.location.hash = `#/channels/${channelId}`;
  while (drawn() < rows) {
    if (performance.now() > deadline) throw new Error(`only ${drawn()} of ${rows} rows drawn`);
    await frame();
  }
  await frame();
  return performance.now() - started;
}

/**
 * Like pageOpenChannel, and answers where the time went (ms after the navigation): the
 * hashchange event, the first DOM change, each request, each long task and the end.
 */
export async function pageOpenChannelTimeline(channelId, rows) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const previous = window.location.hash === `#/channels/${channelId}` ? null : document.querySelector('[data-message-scroll]');
  const drawn = () => {
    const list = document.querySelector('[data-message-scroll]');
    if (!list || list === previous || list.dataset.positioned === undefined) return 0;
    return Number(list.dataset.messageCount);
  };
  await frame();
  performance.clearResourceTimings();
  const longTasks = [];
  const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries()));
  observer.observe({ type: 'longtask' });
  let firstChange = null;
  let hashChange = null;
  const mutations = new MutationObserver(() => (firstChange ??= performance.now()));
  mutations.observe(document.getElementById('root'), { subtree: true, childList: true });
  window.addEventListener('hashchange', () => (hashChange = performance.now()), { once: true });
  const started = performance.now();
  const deadline = started + 30_000;
  window.location.hash = `#/channels/${channelId}`;
  while (drawn() < rows) {
    if (performance.now() > deadline) throw new Error(`only ${drawn()} of ${rows} rows drawn`);
    await frame();
  }
  await frame();
  const ended = performance.now();
  observer.disconnect();
  mutations.disconnect();
  const at = (t) => (t === null ? null : Math.round(t - started));
  return {
    total: Math.round(ended - started),
    hashChange: at(hashChange),
    firstDomChange: at(firstChange),
    requests: performance
      .getEntriesByType('resource')
      .filter((e) => e.startTime >= started)
      .map((e) => ({ path: new URL(e.name).pathname, start: at(e.startTime), end: at(e.responseEnd) })),
    longTasks: longTasks.map((e) => ({ start: at(e.startTime), ms: Math.round(e.duration) })),
  };
}

/** Loads older pages (as the user's "load more" does) until the list holds `rows` messages. */
export async function pagePageBack(rows) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const drawn = () => Number(document.querySelector('[data-message-scroll]')?.dataset.messageCount ?? 0);
  const deadline = performance.now() + 120_000;
  const started = performance.now();
  let pages = 0;
  while (drawn() < rows) {
    if (performance.now() > deadline) throw new Error(`only ${drawn()} of ${rows} rows drawn`);
    const button = [...document.querySelectorAll('[data-message-scroll] button')].find(
      (b) => b.textContent.trim() === 'Charger les messages précédents',
    );
    if (button) {
      button.click();
      pages += 1;
    } else if ([...document.querySelectorAll('[data-message-scroll] p')].some((p) => p.textContent.trim() === 'Début du canal')) {
      break;
    }
    await frame();
  }
  await frame();
  return { ms: performance.now() - started, rows: drawn(), pages, title: document.title };
}

/** Scrolls the open list from one end to the other, a step per frame; frame durations. */
export async function pageScroll(direction) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const el = document.querySelector('[data-message-scroll]');
  const up = direction !== 'down';
  el.scrollTop = up ? el.scrollHeight : 0;
  await frame();
  await frame();
  const durations = [];
  let last = await frame();
  for (;;) {
    const before = el.scrollTop;
    el.scrollTop += up ? -240 : 240;
    const now = await frame();
    durations.push(now - last);
    last = now;
    if (el.scrollTop === before) break;
  }
  durations.sort((a, b) => a - b);
  return { frames: durations.length, longestMs: durations.at(-1) ?? 0, medianMs: durations[Math.floor(durations.length / 2)] ?? 0 };
}

/** The JavaScript heap where the engine tells it (Chromium), else null. */
export function pageHeap() {
  const m = performance.memory;
  return m ? { usedMB: m.usedJSHeapSize / 1048576, totalMB: m.totalJSHeapSize / 1048576 } : null;
}

// ---- the application, signed in --------------------------------------------------------

/** The harness's process group, also noting the pid of every child it starts. */
export function benchProcessGroup() {
  const group = processGroup();
  const start = group.start;
  group.pids = [];
  group.start = (...args) => {
    const child = start(...args);
    group.pids.push(child.pid);
    return child;
  };
  return group;
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export const tmpWork = (prefix) => mkdtempSync(join(tmpdir(), prefix));
