// End to end under a real window manager (openbox): what Xvfb alone cannot show.
// Dragging the 32 px strip moves the window (and dragging elsewhere does not); a click on a
// shown notification brings the window forward; a second launch with a velnix: link brings
// the running window forward and hands the link over instead of starting a second instance;
// process.restart comes back as a working app that still holds the single instance.
//   dbus-run-session -- xvfb-run -a node tests/e2e/wm/wm.e2e.mjs HOST_BINARY
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
import {
  START_URL,
  assert,
  attachHostSession,
  fakeBrowserDesktop,
  processGroup,
  reporter,
  runSuite,
  startInspectableHost,
  waitFor,
} from '../lib/harness.mjs';

const hostBinary = resolve(process.argv[2]);
const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-wm-'));
const group = processGroup();
const { log, check } = reporter('e2e-wm');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- X and D-Bus helpers ----

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

function windowOf(pid) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean).at(-1) ?? null;
}

function geometry(wid) {
  const shell = Object.fromEntries(
    xdotool('getwindowgeometry', '--shell', wid)
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(shell.X), y: Number(shell.Y) };
}

/** xmessage sets no _NET_WM_PID: found by its class. */
function windowOfClass(name) {
  const found = spawnSync('xdotool', ['search', '--onlyvisible', '--class', name], { encoding: 'utf8' });
  return found.stdout.trim().split('\n').filter(Boolean).at(-1) ?? null;
}

const activeWindow = () => spawnSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).stdout.trim();

/** Presses at (x, y), moves by (dx, dy) in small steps, releases. */
async function drag(x, y, dx, dy) {
  xdotool('mousemove', '--sync', String(x), String(y));
  xdotool('mousedown', '1');
  await sleep(150);
  for (let i = 1; i <= 8; i++) {
    xdotool('mousemove', String(x + Math.round((dx * i) / 8)), String(y + Math.round((dy * i) / 8)));
    await sleep(40);
  }
  xdotool('mouseup', '1');
  await sleep(400);
}

const NOTIFICATIONS = ['--session', '-d', 'org.freedesktop.Notifications', '-o', '/org/freedesktop/Notifications'];

function notifyCalls() {
  const out = execFileSync('gdbus', ['call', ...NOTIFICATIONS, '-m', 'org.freedesktop.DBus.Mock.GetCalls'], { encoding: 'utf8' });
  return (out.match(/'Notify'/g) ?? []).length;
}

function clickNotification(id) {
  execFileSync('gdbus', [
    'call', ...NOTIFICATIONS, '-m', 'org.freedesktop.DBus.Mock.EmitSignal',
    'org.freedesktop.Notifications', 'ActionInvoked', 'us', `[<uint32 ${id}>, <'default'>]`,
  ]);
}

/** A plain X window of another program, given the focus. */
function focusAnotherWindow(other) {
  xdotool('windowactivate', '--sync', other);
  assert(activeWindow() === other, 'the other window did not take the focus');
}

// ---- page scripts ----

const INVOKE = `const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.velnix.postMessage({ cmd: arguments[0], args: arguments[1] })
    .then((value) => done({ ok: value === undefined ? null : value }),
          (error) => done({ error: String(error && error.message !== undefined ? error.message : error) }));`;

const RECORD_LINKS = `
  window.__e2eLinks = [];
  const deliver = window.__velnixHostEvent;
  window.__velnixHostEvent = (name, payload) => {
    if (name === 'deep-link://new-url') window.__e2eLinks.push(payload);
    if (deliver) deliver(name, payload);
  };`;

const STRIP_RECT = `
  const strip = document.querySelector('[data-drag-region]');
  if (!strip) return null;
  const r = strip.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };`;

async function invoke(driver, cmd, args = {}) {
  const answer = await driver.executeAsyncScript(INVOKE, cmd, args);
  if (answer.error !== undefined) throw new Error(`${cmd}: ${answer.error}`);
  return answer.ok;
}

async function openSignInScreen(driver) {
  await driver.get(START_URL);
  await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 30_000, 'no sign-in screen');
  await driver.executeScript(RECORD_LINKS);
}

/** A second launch of the app with `args`; answers its exit status and time. */
function launchAgain(env, args) {
  const started = Date.now();
  return new Promise((ok) => {
    const child = spawn(hostBinary, args, { env, stdio: 'ignore' });
    const timer = setTimeout(() => child.kill('SIGKILL'), 15_000);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      ok({ code, signal, ms: Date.now() - started });
    });
  });
}

async function main() {
  const env = fakeBrowserDesktop(mkdtempSync(join(work, 'desktop-')), join(work, 'browser.log'));
  group.start('openbox', ['--sm-disable'], env);
  group.start('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], env);
  await waitFor(() => spawnSync('gdbus', ['call', ...NOTIFICATIONS, '-m', 'org.freedesktop.DBus.Mock.GetCalls']).status === 0, {
    what: 'the notification daemon',
  });
  // Ready once it announces itself on the root window (slow on a loaded machine).
  await waitFor(() => spawnSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' }).stdout.includes('window id'), {
    timeout: 30_000,
    what: 'the window manager',
  });
  group.start('xmessage', ['-geometry', '300x80+20+20', 'another program'], env);
  const otherWindow = await waitFor(() => windowOfClass('Xmessage'), { timeout: 30_000, what: 'the other window' });

  const host = await startInspectableHost(group, hostBinary, ['--single-instance'], env);
  let session = await attachHostSession(group, host.inspector, env);
  await openSignInScreen(session.driver);
  let wid = await waitFor(() => windowOf(host.child.pid), { what: 'the host window' });

  await check('dragging the 32 px strip moves the window; dragging the page below does not', async () => {
    const strip = await session.driver.executeScript(STRIP_RECT);
    assert(strip && strip.height === 32, `drag strip ${JSON.stringify(strip)}`);
    const before = geometry(wid);
    await drag(before.x + Math.round(strip.x + strip.width / 2), before.y + Math.round(strip.y + 16), 120, 70);
    const moved = geometry(wid);
    log(`strip drag: (${before.x}, ${before.y}) → (${moved.x}, ${moved.y})`);
    assert(Math.abs(moved.x - before.x - 120) <= 4 && Math.abs(moved.y - before.y - 70) <= 4, 'the window did not follow the strip');
    await drag(moved.x + 300, moved.y + 300, 120, 70);
    const still = geometry(wid);
    assert(still.x === moved.x && still.y === moved.y, `a drag below the strip moved the window to (${still.x}, ${still.y})`);
  });

  await check('a click on a shown notification brings the window forward', async () => {
    const before = notifyCalls();
    await invoke(session.driver, 'notification.notify', { title: 'Camille', body: 'Bonjour' });
    await waitFor(() => notifyCalls() === before + 1, { what: 'the Notify call' });
    focusAnotherWindow(otherWindow);
    await sleep(300);
    assert(activeWindow() === otherWindow, 'the window came forward before the click');
    clickNotification(before + 1);  // the daemon numbers its notifications from 1
    await waitFor(() => activeWindow() === wid, { what: 'the window in front after the click' });
  });

  await check('a second launch with a velnix: link brings the window forward and hands the link over', async () => {
    focusAnotherWindow(otherWindow);
    const link = 'velnix://channel/e2e-link';
    const second = await launchAgain(env, [link]);
    log(`second launch ended with ${second.code ?? second.signal} after ${second.ms} ms`);
    assert(second.code === 0, `the second launch ended with ${second.code ?? second.signal}`);
    await waitFor(() => activeWindow() === wid, { what: 'the window in front after the second launch' });
    assert(windowOf(host.child.pid) === wid, 'the window changed');
    const links = await session.driver.executeScript('return window.__e2eLinks');
    assert(JSON.stringify(links) === JSON.stringify([[link]]), `links delivered to the page: ${JSON.stringify(links)}`);
    const current = await invoke(session.driver, 'deep_link.get_current');
    assert(JSON.stringify(current) === JSON.stringify([link]), `deep_link.get_current: ${JSON.stringify(current)}`);
  });

  await check('a plain second launch brings a minimised window back; addresses other than velnix: links are not handed over', async () => {
    xdotool('windowminimize', '--sync', wid);
    assert(activeWindow() !== wid, 'the minimised window is still active');
    const second = await launchAgain(env, []);
    assert(second.code === 0, `the second launch ended with ${second.code ?? second.signal}`);
    await waitFor(() => activeWindow() === wid, { what: 'the window back in front' });
    // Only velnix: links are handed over, whoever calls the bus method.
    execFileSync('gdbus', [
      'call', '--session', '-d', 'net.fennimoxa.velnix', '-o', '/net/fennimoxa/velnix', '-m', 'org.gtk.Application.Open',
      "['file:///etc/passwd', 'https://example.org/']", '', '{}',
    ]);
    await sleep(300);
    const links = await session.driver.executeScript('return window.__e2eLinks');
    assert(links.length === 1, `a launch without a link, or other addresses, delivered ${JSON.stringify(links)}`);
  });

  await check('process.restart comes back as a working app that is still the single instance', async () => {
    await session.driver.executeScript(
      "window.webkit.messageHandlers.velnix.postMessage({ cmd: 'process.restart', args: {} }).catch(() => {}); return true;",
    ).catch(() => {});  // the answer may be lost with the replaced image
    await sleep(500);
    await session.stop();
    session = await attachHostSession(group, host.inspector, env);
    await openSignInScreen(session.driver);
    assert((await invoke(session.driver, 'app.name')) === 'velnix', 'the restarted app does not answer');
    wid = await waitFor(() => windowOf(host.child.pid), { what: 'the restarted window' });
    focusAnotherWindow(otherWindow);
    const second = await launchAgain(env, ['velnix://channel/after-restart']);
    assert(second.code === 0, `the launch after the restart ended with ${second.code ?? second.signal}`);
    await waitFor(() => activeWindow() === wid, { what: 'the restarted window in front after a second launch' });
    const links = await session.driver.executeScript('return window.__e2eLinks');
    assert(JSON.stringify(links) === JSON.stringify([['velnix://channel/after-restart']]), `links: ${JSON.stringify(links)}`);
  });
  await session.stop();
}

await runSuite({ main, log, group, work });
