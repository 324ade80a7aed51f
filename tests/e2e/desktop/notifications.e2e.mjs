// End to end: native notifications and the launcher badge of the real host under Xvfb, on
// a session bus of its own, signed in to the real dev instance as camille.
//
// - python3-dbusmock's notification daemon owns org.freedesktop.Notifications; its call
//   log says what the desktop was asked to show.
// - dbus-monitor records the com.canonical.Unity.LauncherEntry "Update" signals.
// - The stand-in system browser records the addresses the window hands to it.
// - The window is put in the background by a second X client (xmessage) taking the
//   keyboard focus: with no window manager, X focus starts as PointerRoot and WebKit
//   reports document.hasFocus() true; once another client holds the input focus, the GTK
//   window is no longer active and the page reports false (checked before each post).
//
//   node tests/e2e/desktop/notifications.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
import {
  assert,
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  reporter,
  runSuite,
  saveScreenshot,
  signIn,
  startDemoInstance,
  startWebDriver,
  waitFor,
} from '../lib/harness.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const ADMIN_SECRET = 'e2e-admin-desktop';
const SYSTEM_PYTHON = '/usr/bin/python3';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-desktop-'));
const group = processGroup();
const { log, check } = reporter('e2e-desktop');

// ---- the session bus -------------------------------------------------------------------

/**
 * Starts the mock notification daemon and waits until it answers GetServerInformation, the call
 * by which the host decides at start whether notifications are allowed.
 */
async function startNotificationDaemon(env) {
  group.start(SYSTEM_PYTHON, ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], env);
  await waitFor(
    () => {
      try {
        execFileSync('gdbus', ['call', '--session', '-d', 'org.freedesktop.Notifications', '-o', '/org/freedesktop/Notifications',
          '-m', 'org.freedesktop.Notifications.GetServerInformation'], { env, stdio: 'ignore' });
        return true;
      } catch {
        return false;
      }
    },
    { timeout: 10_000, what: 'the mock notification daemon' },
  );
}

const NOTIFY_CALLS = `
import dbus, json
mock = dbus.SessionBus().get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
calls = mock.GetCalls(dbus_interface='org.freedesktop.DBus.Mock')
print(json.dumps([{'summary': str(a[3]), 'body': str(a[4])} for (_, m, a) in calls if m == 'Notify']))
`;

/** The Notify calls the daemon received, as { summary, body }. */
function notifyCalls(env) {
  return JSON.parse(execFileSync(SYSTEM_PYTHON, ['-c', NOTIFY_CALLS], { env }).toString());
}

/** Records the launcher-entry signals; answers a getter of { count, visible } in order. */
function watchBadgeSignals(env) {
  const monitor = group.start('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"], env);
  let text = '';
  monitor.stdout.on('data', (chunk) => (text += chunk));
  return () =>
    text
      .split(/^signal /m)
      .slice(1)
      .filter((block) => block.includes('member=Update'))
      .map((block) => ({
        count: Number(block.match(/"count"\s+variant\s+int64 (-?\d+)/)?.[1]),
        visible: block.match(/"count-visible"\s+variant\s+boolean (true|false)/)?.[1] === 'true',
      }));
}

// ---- the window's focus ---------------------------------------------------------------------

/** A second X client that takes the keyboard focus away from the app's window. */
async function takeFocusAway(env) {
  const title = 'velnix-e2e-other-window';
  group.start('xmessage', ['-title', title, '-geometry', '240x60+1000+700', 'autre application'], env);
  const id = await waitFor(
    () => {
      try {
        return execFileSync('xdotool', ['search', '--name', `^${title}$`], { env }).toString().trim().split('\n')[0];
      } catch {
        return null;
      }
    },
    { timeout: 5_000, what: 'the xmessage window' },
  );
  execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
}

/** Gives the keyboard focus back to the app's window (named by the application's identifier). */
function bringFocusBack(env) {
  const found = execFileSync('xdotool', ['search', '--onlyvisible', '--classname', '^net\\.fennimoxa\\.velnix$'], { env });
  const id = found.toString().trim().split('\n')[0];
  execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
}

// ---- checks ---------------------------------------------------------------------------------

async function serverUnread(admin, userId) {
  const { unreadCounts } = await admin('GET', `/admin/users/${userId}/unread`);
  return unreadCounts;
}

const total = (counts) => Object.values(counts).reduce((sum, n) => sum + n, 0);

const browserLog = join(work, 'browser.log');

/** The addresses the stand-in system browser was asked to open. */
function openedAddresses() {
  return existsSync(browserLog) ? readFileSync(browserLog, 'utf8').split('\n').filter((line) => line.startsWith('open ')) : [];
}

async function main() {
  const env = fakeBrowserDesktop(work, browserLog);
  await startNotificationDaemon(env);
  const badges = watchBadgeSignals(env);
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
  const { users } = await admin('GET', '/admin/users');
  const camille = users.find((u) => u.username === 'camille');
  const julien = users.find((u) => u.username === 'julien');
  const direct = await admin('POST', '/admin/channels', {
    name: 'direct',
    creator_id: julien.id,
    channel_type: 'direct',
    member_ids: [camille.id],
  });

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);
    // The page's diagnostic lines, to tell on failure what the watcher saw.
    await driver.executeScript(`
      window.__e2eLines = [];
      for (const level of ['log', 'warn']) {
        const original = console[level].bind(console);
        console[level] = (...parts) => {
          window.__e2eLines.push(parts.map(String).join(' '));
          original(...parts);
        };
      }`);
    const pageLines = async (prefix) =>
      (await driver.executeScript('return window.__e2eLines')).filter((line) => line.startsWith(prefix));

    await check('the badge shows the total unread count once the channels are loaded', async () => {
      const expected = total(await serverUnread(admin, camille.id));
      assert(expected > 0, 'the demo data left camille nothing unread');
      await waitFor(() => badges().at(-1)?.count === expected, { timeout: 15_000, what: `a badge of ${expected} (got ${JSON.stringify(badges())})` });
      assert(badges().at(-1).visible, 'the badge count is not shown');
    });

    await check('a message from julien while the window is in the background: exactly one notification', async () => {
      // The conversation is open: the message reaches the window on its stream and as an
      // unread update, and is still shown once.
      await driver.executeScript(`window.location.hash = '#/channels/${direct.id}'`);
      await driver.wait(async () => (await driver.executeScript('return document.querySelectorAll("[data-message-id]").length')) > 0, 15_000, 'the conversation never opened');
      await takeFocusAway(env);
      assert((await driver.executeScript('return document.hasFocus()')) === false, 'the window still has the focus');
      const before = notifyCalls(env).length;
      await admin('POST', '/admin/messages', {
        channel_id: direct.id,
        user_id: julien.id,
        content: `Bonjour @[Camille Martin](${camille.id}), le **point** de 15 h tient toujours ?`,
      });
      await waitFor(() => notifyCalls(env).length > before, { timeout: 10_000, what: 'a Notify call' }).catch(async (error) => {
        log('page lines:', (await pageLines('[notifications]')).slice(-10));
        throw error;
      });
      // Both copies of the event arrive within milliseconds; give a duplicate time to show.
      await new Promise((r) => setTimeout(r, 2_000));
      const calls = notifyCalls(env).slice(before);
      assert(calls.length === 1, `expected one Notify call, got ${JSON.stringify(calls)}`);
      assert(calls[0].summary === 'Julien Bernard vous a mentionné', `title ${calls[0].summary}`);
      assert(calls[0].body === 'Bonjour @Camille Martin, le point de 15 h tient toujours ?', `body ${calls[0].body}`);
      await saveScreenshot(driver, 'notified');
    });

    await check('links in a message open once in the system browser and the window stays', async () => {
      const documentId = '3f2a9c1e-7b4d-4e8a-9c6f-1d2e3f4a5b6c';
      const message = await admin('POST', '/admin/messages', {
        channel_id: direct.id,
        user_id: julien.id,
        content: `Le compte rendu : +[Compte rendu](${documentId}) et [l’agenda](https://exemple.fr/agenda)`,
      });
      const row = `[data-message-id="${message.id}"]`;
      await driver.wait(until.elementLocated(By.css(`${row} a[data-mention="doc"]`)), 10_000, 'the message never showed');
      const before = openedAddresses().length;
      const opened = () => openedAddresses().slice(before);
      await (await driver.findElement(By.css(`${row} a[data-mention="doc"]`))).click();
      await (await driver.findElement(By.css(`${row} a[href^="https://"]`))).click();
      const expected = [`open ${devUrl}/documents/files/${documentId}`, 'open https://exemple.fr/agenda'];
      await waitFor(() => opened().length >= 2, { timeout: 10_000, what: 'two addresses opened' });
      // A second opening of either (the host's own interceptor, a view's handler) would come at once.
      await new Promise((r) => setTimeout(r, 1_000));
      assert(JSON.stringify(opened().sort()) === JSON.stringify(expected.sort()), `opened ${JSON.stringify(opened())}`);
      const location = await driver.executeScript('return location.href');
      assert(location === `app://main/index.html#/channels/${direct.id}`, `the window went to ${location}`);
    });

    await check('the badge follows the counts down to none once everything is read', async () => {
      // Reading every channel with unread messages, as the user would (a channel counts as
      // seen only while the window has the focus).
      bringFocusBack(env);
      await waitFor(() => driver.executeScript('return document.hasFocus()'), { timeout: 5_000, what: 'the focus back in the window' });
      for (const [channelId, count] of Object.entries(await serverUnread(admin, camille.id))) {
        if (count === 0) continue;
        await driver.executeScript(`window.location.hash = '#/channels/${channelId}'`);
        await waitFor(async () => (await serverUnread(admin, camille.id))[channelId] === 0, { timeout: 15_000, what: `channel ${channelId} read` });
      }
      await waitFor(() => badges().at(-1)?.visible === false, { timeout: 10_000, what: `the badge cleared (got ${JSON.stringify(badges().slice(-3))})` });
      assert(badges().at(-1).count === 0, `a cleared badge carries ${badges().at(-1).count}`);
      const counts = badges().map((b) => (b.visible ? b.count : 0));
      assert(counts.every((c, i) => i === 0 || c !== counts[i - 1]), `a count was sent twice in a row: ${counts}`);
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
