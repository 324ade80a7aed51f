// Reliability of the real application under faults: the UI bundle in Debian's Chromium
// (stand-in host) and the real host under WebKitWebDriver, signed in through a fault proxy
// to the dev instance. Other users post, edit, delete, react and reply; the user types and
// sends in the composer and switches channels in the sidebar; drops, stalls, refusals,
// real-time restarts, token expiries while idle and lost send answers hit the traffic.
// After the last fault, with no user action, the window must show the server's truth
// within 10 s, and every send must exist once on the server or be shown failed.
//
//   node tests/reliability/run.mjs [--full] [--only chromium|host] [--dist DIR]
//        [--instance DEV_INSTANCE_BINARY] [--host HOST_BINARY] [--seconds S --faults N] [--within MS]
// Without --full: the bounded CI run (about 75 s of traffic in Chromium, 30 s in the host).
import { appendFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { openChromium, openHost } from '../e2e/lib/apps.mjs';
import { adminClient, freePort, processGroup, startDevInstance } from '../e2e/lib/harness.mjs';
import { chromiumHands, hostHands } from './drivers.mjs';
import { startFaultProxy } from './faultProxy.mjs';
import { pageInstallTrace, pageTakeTrace } from './pageTrace.mjs';
import { othersAtWork, prepareChannels, sleep } from './traffic.mjs';
import { compareSends, compareView, pageReadView, pageRowDrawn, readTruth } from './view.mjs';

const { values: options } = parseArgs({
  options: {
    full: { type: 'boolean', default: false },
    only: { type: 'string' },
    dist: { type: 'string', default: 'dist' },
    instance: { type: 'string', default: 'build/dev-instance/velnix-dev-instance' },
    host: { type: 'string', default: 'build/host/velnix' },
    // A shorter or longer run than the profile's (seconds of traffic, minimum faults).
    seconds: { type: 'string' },
    faults: { type: 'string' },
    // The convergence bound in ms (10 s unless told).
    within: { type: 'string' },
    // Prints the convergence check without failing the run on it (see the CI step).
    'convergence-advisory': { type: 'boolean', default: false },
  },
});

const ADMIN_SECRET = 'reliability-admin';
const SIGN_IN_USER = 'camille';
// The transport calls a connection dead after 6 s without a frame, checked every 3 s:
// a stall must outlast 9 s to be noticed for sure.
const STALL_MS = [9_500, 12_000];
const REFUSAL_MS = [400, 2_500];
const IDLE_AFTER_EXPIRY_MS = 8_000;
const CONVERGENCE_MS = Number(options.within ?? 10_000);
if (!(CONVERGENCE_MS > 0)) throw new Error(`--within takes a number of milliseconds, not ${options.within}`);
const LATE_MS = Math.max(30_000, CONVERGENCE_MS + 5_000);

const PROFILES = {
  ci: {
    chromium: { trafficMs: 75_000, minFaults: 100 },
    host: { trafficMs: 30_000, minFaults: 30 },
  },
  full: {
    chromium: { trafficMs: 240_000, minFaults: 300 },
    host: { trafficMs: 60_000, minFaults: 60 },
  },
};

const between = ([low, high]) => Math.round(low + Math.random() * (high - low));
const log = (...parts) => console.log('[reliability]', ...parts);

/** The faults the proxy and the instance's control interface can inject, by kind. */
function faultInjector({ proxy, admin, userId }) {
  const counts = { drop: 0, stall: 0, refusal: 0, realtimeRestart: 0, tokenExpiryIdle: 0, lostAnswer: 0, switchDuringFault: 0 };
  const inject = {
    drop: () => proxy.drop(),
    stall: () => proxy.stall(between(STALL_MS)),
    refusal: () => proxy.refuse(between(REFUSAL_MS)),
    realtimeRestart: () => admin('POST', '/admin/realtime/restart'),
    tokenExpiryIdle: () => admin('POST', `/admin/users/${userId}/expire_tokens`),
  };
  return {
    counts,
    total: () => Object.values(counts).reduce((a, b) => a + b, 0),
    async hit(kind) {
      if (kind === 'realtimeRestart' || kind === 'tokenExpiryIdle') proxy.note(`FAULT ${kind}`);
      await inject[kind]();
      counts[kind] += 1;
    },
  };
}

const WEIGHTED_KINDS = [
  ['drop', 0.4],
  ['stall', 0.15],
  ['refusal', 0.27],
  ['realtimeRestart', 0.18],
];
function randomKind() {
  let roll = Math.random();
  for (const [kind, weight] of WEIGHTED_KINDS) {
    roll -= weight;
    if (roll < 0) return kind;
  }
  return 'drop';
}

// Children of the runs, stopped by the watchdog when a run outlives its budget.
const groups = new Set();

/** One run against one application; answers its checks ({ name, ok, detail }) and figures. */
async function runOne(kind, profile) {
  const work = mkdtempSync(join(tmpdir(), `velnix-reliability-${kind}-`));
  const group = processGroup();
  groups.add(group);
  const checks = [];
  const check = (name, ok, detail = '') => {
    checks.push({ name: `${kind}: ${name}`, ok, detail });
    log(`${ok ? 'ok  ' : 'FAIL'} ${kind}: ${name}${detail ? ` — ${detail}` : ''}`);
  };
  let app;
  let proxy;
  try {
    const proxyPort = await freePort();
    const devUrl = await startDevInstance(
      group,
      resolve(options.instance),
      ['--seed', 'demo', `--auto-approve=${SIGN_IN_USER}`, '--admin-secret', ADMIN_SECRET, '--public-url', `http://127.0.0.1:${proxyPort}`],
      process.env,
    );
    proxy = await startFaultProxy({ target: devUrl, port: proxyPort, lifetimeMs: profile.trafficMs + 300_000 });
    const admin = adminClient(devUrl, ADMIN_SECRET);
    const { users } = await admin('GET', '/admin/users');
    const me = users.find((u) => u.username === SIGN_IN_USER);
    const others = users.filter((u) => u.id !== me.id && u.actorType !== 'bot' && u.actorType !== 'Agent').slice(0, 3);
    const channels = await prepareChannels(admin, me, others, [
      { name: `fiabilite-a-${kind}`, messages: 60 },
      { name: `fiabilite-b-${kind}`, messages: 12 },
      { name: `fiabilite-c-${kind}`, messages: 12 },
    ]);
    const names = Object.fromEntries(channels.map((c) => [c.id, c.name]));
    proxy.note(`CHANNELS ${channels.map((c) => `${c.name}=${c.id}`).join(' ')}`);
    const others_ = othersAtWork(admin, others, channels);
    for (const c of channels) await others_.seed(c.id, c.messages);

    app = kind === 'chromium' ? await openChromium(resolve(options.dist), proxy.url) : await openHost(group, resolve(options.host), proxy.url, work);
    const hands = kind === 'chromium' ? chromiumHands(app) : hostHands(app);
    let openChannel = null;
    const open = async (channelId) => {
      proxy?.note(`USER opens ${channelId}`);
      await hands.openChannel(channelId);
      openChannel = channelId;
    };
    for (let tries = 0; ; tries += 1) {
      try {
        await open(channels[0].id);
        break;
      } catch (error) {
        if (tries > 50) throw error;
        await sleep(200);
      }
    }
    log(`${kind}: signed in through ${proxy.url}; ${profile.trafficMs / 1000} s of traffic, at least ${profile.minFaults} faults`);
    // With RELIABILITY_TRACE the page's own trace joins the proxy's, every few seconds.
    let pageTrace = null;
    if (process.env.RELIABILITY_TRACE) {
      await hands.run(pageInstallTrace);
      const flush = async () => appendFileSync(process.env.RELIABILITY_TRACE, (await hands.run(pageTakeTrace).catch(() => [])).map((l) => `${l}\n`).join(''));
      pageTrace = { flush, timer: setInterval(() => void flush(), 2_000) };
    }

    const faults = faultInjector({ proxy, admin, userId: me.id });
    const sends = [];
    const user = { sends: 0, switches: 0, retries: 0, failedActions: 0 };
    let idleUntil = 0;
    const started = Date.now();
    const stopAt = started + profile.trafficMs;
    // Faults at a steady pace that reaches the minimum before the end.
    const faultEveryMs = (profile.trafficMs * 0.9) / profile.minFaults;

    // Without faults (a control run: the reader against a quiet network) only traffic runs.
    const faulty = profile.minFaults > 0;
    const faultLoop = async () => {
      if (!faulty) return;
      let next = Date.now();
      let nextExpiry = started + 10_000;
      while (Date.now() < stopAt) {
        if (Date.now() >= nextExpiry && Date.now() + IDLE_AFTER_EXPIRY_MS < stopAt) {
          // Token expiry while the window is idle: no user action for a while; the next
          // drop makes the real-time connection come back with an expired token.
          idleUntil = Date.now() + IDLE_AFTER_EXPIRY_MS;
          await faults.hit('tokenExpiryIdle');
          nextExpiry = Date.now() + Math.max(15_000, profile.trafficMs / 8);
        } else {
          await faults.hit(randomKind()).catch((error) => log('fault refused:', String(error)));
        }
        next += faultEveryMs;
        await sleep(Math.max(0, next - Date.now()));
      }
    };

    const userLoop = async () => {
      let serial = 0;
      let nextSwitch = Date.now() + 4_000;
      let nextLost = started + 6_000;
      while (Date.now() < stopAt - 1_000) {
        await sleep(1_200 + Math.random() * 1_500);
        if (Date.now() < idleUntil) continue;
        try {
          if (Date.now() >= nextSwitch) {
            // A channel change while a fault holds the connection.
            if (faulty && !proxy.busy()) await faults.hit(Math.random() < 0.5 ? 'drop' : 'refusal');
            const target = channels.filter((c) => c.id !== openChannel)[Math.floor(Math.random() * (channels.length - 1))];
            await open(target.id);
            if (faulty) faults.counts.switchDuringFault += 1;
            user.switches += 1;
            nextSwitch = Date.now() + 5_000 + Math.random() * 4_000;
            continue;
          }
          if (Math.random() < 0.3 && (await hands.retryFailed())) {
            user.retries += 1;
            continue;
          }
          const channelId = await hands.openedChannel();
          if (!channelId) continue;
          serial += 1;
          const text = `envoi-u${serial}-fin`;
          // A send whose answer is lost: armed when no refusal or stall would stop the POST
          // before it reaches the instance; armed again only once the last one was used.
          const losing = faulty && Date.now() >= nextLost && proxy.pendingLostAnswers() === 0;
          if (losing) {
            for (let waited = 0; proxy.busy() && waited < 5_000; waited += 100) await sleep(100);
            proxy.loseNextSendAnswer();
            nextLost = Date.now() + 12_000;
          }
          proxy.note(`USER sends ${text} in ${channelId}`);
          await hands.send(text);
          const send = { text, channelId, at: Date.now() - started, drawnAfterEnter: false };
          sends.push(send);
          user.sends += 1;
          // Whether the application took the send at all (its optimistic row), for the report.
          for (let waited = 0; waited < 1_500 && !send.drawnAfterEnter; waited += 150) {
            send.drawnAfterEnter = await hands.run(pageRowDrawn, text);
            if (!send.drawnAfterEnter) await sleep(150);
          }
          if (losing) await sleep(1_500);
        } catch (error) {
          user.failedActions += 1;
          if (process.env.E2E_VERBOSE) log('user action failed:', String(error).split('\n')[0]);
        }
      }
    };

    await Promise.all([faultLoop(), userLoop(), others_.run(stopAt, () => openChannel)]);
    proxy.clear();
    const lastFaultAt = Date.now();
    proxy.note('TRAFFIC OVER');
    log(`${kind}: traffic over after ${Math.round((lastFaultAt - started) / 1000)} s; no user action from now on`);

    // Convergence: the drawn rows and badges first (cheap), then the whole list. Polled past
    // the bound (up to LATE_MS) so a late convergence is measured too; what still differed
    // when the bound ran out is kept for the report.
    const channelIds = channels.map((c) => c.id);
    const look = async (scrollThrough) => {
      const truth = await readTruth(admin, me.id, channelIds);
      const view = await hands.run(pageReadView, { scrollThrough });
      return { truth, view, problems: [...compareView(view, truth, { names }), ...compareSends(sends, view, truth, me.id, names, proxy.timesSent).problems] };
    };
    let convergedMs = null;
    let atBound = null;
    let last = null;
    while (Date.now() - lastFaultAt < LATE_MS) {
      last = await look(false);
      if (last.problems.length === 0) {
        last = await look(true);
        if (last.problems.length === 0) {
          convergedMs = Date.now() - lastFaultAt;
          break;
        }
      }
      if (Date.now() - lastFaultAt <= CONVERGENCE_MS) atBound = last;
      await sleep(250);
    }
    if (convergedMs === null) last = await look(true);
    const { view, truth } = last;
    const problems = convergedMs !== null && convergedMs <= CONVERGENCE_MS ? [] : (atBound ?? last).problems;
    faults.counts.lostAnswer = proxy.counts.answersLost;

    // Whether the application still holds a live connection (none: live updates have stopped).
    const live = await admin('GET', '/admin/realtime');

    // Sends not on the server whose channel is not open: open it (the measure is over) and look.
    const { elsewhere, problems: sendProblems } = compareSends(sends, view, truth, me.id, names, proxy.timesSent);
    for (const channelId of new Set(elsewhere.map((s) => s.channelId))) {
      await open(channelId);
      await sleep(3_000);
      const there = await hands.run(pageReadView, { scrollThrough: true });
      const later = await readTruth(admin, me.id, channelIds);
      sendProblems.push(...compareSends(elsewhere.filter((s) => s.channelId === channelId), there, later, me.id, names, proxy.timesSent).problems);
    }

    if (pageTrace) {
      clearInterval(pageTrace.timer);
      await pageTrace.flush();
    }
    const mismatches = problems.length;
    log(`${kind}: figures`);
    log(`  faults: ${faults.total()} — ${Object.entries(faults.counts).map(([k, v]) => `${k} ${v}`).join(', ')}`);
    log(`  proxy: ${JSON.stringify(proxy.counts)}`);
    log(`  others: ${Object.entries(others_.figures).map(([k, v]) => `${k} ${v}`).join(', ')}`);
    log(`  real time at the end: ${live.connections} connection(s), the user ${live.onlineUsers.includes(me.id) ? 'online' : 'NOT connected'}`);
    log(`  user: sends ${user.sends}, retries ${user.retries}, channel switches ${user.switches}, actions that failed ${user.failedActions}`);
    log(`  convergence: ${convergedMs === null ? `none within ${LATE_MS / 1000} s` : `${convergedMs} ms after the last fault`}; mismatches ${mismatches}${problems.length ? ` (${CONVERGENCE_MS / 1000} s after the last fault):` : ''}`);
    if (problems.length && atBound?.view) log(`    (at the bound the list stood ${atBound.view.fromEnd ?? '?'} px above its end)`);
    for (const p of problems.slice(0, 40)) log(`    ${p}`);
    if (problems.length > 40) log(`    … and ${problems.length - 40} more`);
    if (convergedMs === null) {
      // Late or for good: what still differed when polling gave up.
      const left = last.problems;
      log(`  ${LATE_MS / 1000} s after the last fault: ${left.length} difference(s)${left.length ? ':' : ''}`);
      for (const p of left.slice(0, 20)) log(`    ${p}`);
    }

    check(`at least ${profile.minFaults} faults injected`, faults.total() >= profile.minFaults, `${faults.total()}`);
    if (faulty) check('every fault kind injected', Object.values(faults.counts).every((n) => n > 0), JSON.stringify(faults.counts));
    const converged = convergedMs !== null && convergedMs <= CONVERGENCE_MS;
    const convergence = `window equals the server within ${CONVERGENCE_MS / 1000} s of the last fault, with no user action`;
    const convergenceDetail = convergedMs === null ? `${mismatches} mismatches` : `${convergedMs} ms`;
    if (options['convergence-advisory'] && !converged) log(`ADVISORY ${kind}: not met: ${convergence} — ${convergenceDetail}`);
    else check(convergence, converged, convergenceDetail);
    check('every send is stored once or shown failed with its retry', sendProblems.length === 0, sendProblems.slice(0, 10).join(' | '));
  } catch (error) {
    check('run completed', false, error?.stack ?? String(error));
  } finally {
    await app?.close().catch(() => {});
    await proxy?.close().catch(() => {});
    await group.stopAll();
    if (!process.env.E2E_KEEP) rmSync(work, { recursive: true, force: true });
  }
  return checks;
}

const profile = options.full ? PROFILES.full : PROFILES.ci;
const kinds = options.only ? [options.only] : ['chromium', 'host'];
const checks = [];
// Each run: its traffic, then at most a few minutes of start-up, convergence and checks.
const budgetMs = kinds.reduce((sum, kind) => sum + (options.seconds ? Number(options.seconds) * 1000 : profile[kind].trafficMs) + 240_000, 0);
setTimeout(async () => {
  log(`FAIL run outlived its budget of ${Math.round(budgetMs / 1000)} s`);
  for (const group of groups) await group.stopAll();
  console.log(`reliability: ${checks.filter((c) => c.ok).length} passed, ${checks.filter((c) => !c.ok).length + 1} failed`);
  process.exit(1);
}, budgetMs).unref();
for (const kind of kinds) {
  const chosen = { ...profile[kind] };
  if (options.seconds) chosen.trafficMs = Number(options.seconds) * 1000;
  if (options.faults) chosen.minFaults = Number(options.faults);
  checks.push(...(await runOne(kind, chosen)));
}
const failed = checks.filter((c) => !c.ok);
console.log(`reliability: ${checks.length - failed.length} passed, ${failed.length} failed`);
process.exit(failed.length ? 1 : 0);
