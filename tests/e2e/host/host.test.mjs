// The real host in a virtual display: embedded UI, page bridge, permission set, loopback
// listener, persistence across restarts, vault, notifications and the link interceptor.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from '../lib/harness.mjs';
import { newSession, startDriver } from '../lib/webdriver.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const binary = process.env.VELNIX_BINARY ?? path.join(root, 'build/host/velnix');
const startUrl = 'app://main/index.html';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velnix-e2e-'));
const dataHome = path.join(home, 'data');
const opened = path.join(home, 'opened.txt');
const appDir = path.join(dataHome, 'net.fennimoxa.velnix');

// A recorder registered as the desktop's https handler, so the shell capability can be
// observed without a browser.
function installUrlRecorder() {
  const recorder = path.join(home, 'record-url.sh');
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  fs.writeFileSync(
    path.join(dataHome, 'applications', 'velnix-e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  fs.mkdirSync(path.join(home, 'config'), { recursive: true });
  fs.writeFileSync(
    path.join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=velnix-e2e-recorder.desktop\n',
  );
}

function notificationCalls() {
  try {
    return execFileSync('gdbus', ['call', '--session', '-d', 'org.freedesktop.Notifications', '-o',
      '/org/freedesktop/Notifications', '-m', 'org.freedesktop.DBus.Mock.GetCalls'], { encoding: 'utf8' });
  } catch {
    return '';
  }
}

let driver;
let notifyDaemon;

before(async () => {
  assert.ok(fs.existsSync(binary), `${binary} is missing`);
  installUrlRecorder();
  notifyDaemon = spawn('/usr/bin/python3', ['-m', 'dbusmock', '--session', '--template', 'notification_daemon'], {
    stdio: 'ignore',
  });
  await waitFor(() => notificationCalls() !== '', { what: 'the fake notification daemon' });
  driver = await startDriver({
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
  });
});

after(async () => {
  await driver?.stop();
  notifyDaemon?.kill();
  // WebKit's helper processes may still be writing their caches for a moment.
  fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

describe('first run', () => {
  let page;
  before(async () => {
    page = await newSession(driver, binary, ['--dev-instance-url', 'http://127.0.0.1:9/"quoted"</script>']);
  });
  after(async () => page?.close());

  test('the embedded UI renders its first screen into #root', async () => {
    await page.go(startUrl);
    // The loading screen lasts only while storage is read (a few ms once the host has opened
    // the vault), so the sign-in screen after it counts too.
    const firstScreen = (t) => t.includes('Chargement...') || t.includes('Se connecter');
    const seen = new Set();
    await waitFor(
      async () => {
        const text = await page.run("return document.getElementById('root')?.innerText ?? ''");
        if (text) seen.add(text.trim());
        return [...seen].some(firstScreen) || seen.size >= 3;
      },
      { interval: 20, what: 'the first screen' },
    );
    assert.ok([...seen].some(firstScreen), `screens seen: ${[...seen].join(' | ')}`);
    assert.equal(await page.run('return document.title'), 'velnix');
    assert.equal(await page.run('return location.origin'), 'app://main');
    const shot = await page.screenshot();
    assert.equal(shot.subarray(1, 4).toString(), 'PNG');
    assert.ok(shot.length > 2000, `screenshot of ${shot.length} bytes looks empty`);
  });

  test('files are served with their types, unknown paths get 404', async () => {
    const result = await page.runAsync(`const done = arguments[0];
      const script = document.querySelector('script[type=module]').src;
      Promise.all([fetch('/index.html'), fetch(script), fetch('/assets/nope.js')])
        .then((r) => done(r.map((x) => [x.status, x.headers.get('content-type')])), (e) => done(String(e)));`);
    assert.equal(result[0][0], 200);
    assert.match(result[0][1], /^text\/html/);
    assert.equal(result[1][0], 200);
    assert.match(result[1][1], /javascript/);
    assert.equal(result[2][0], 404);
  });

  test('the bridge answers identity commands', async () => {
    assert.deepEqual(await page.invoke('app.version'), { ok: '0.6.23' });
    assert.deepEqual(await page.invoke('app.name'), { ok: 'velnix' });
    assert.deepEqual(await page.invoke('app.identifier'), { ok: 'net.fennimoxa.velnix' });
    assert.deepEqual(await page.invoke('path.app_data_dir'), { ok: appDir });
    assert.deepEqual(await page.invoke('deep_link.get_current'), { ok: null });
    assert.deepEqual(await page.invoke('window.title'), { ok: 'velnix' });
    assert.deepEqual(await page.invoke('window.inner_size'), { ok: { width: 1200, height: 800 } });
    assert.deepEqual(await page.invoke('window.start_dragging'), { ok: null });
  });

  test('the web process gives memory back on request, at most once per interval', async () => {
    let answer = await page.invoke('webview.release_memory');
    // The page itself may have asked already (after a click, a key or a scroll): wait out the interval.
    if (answer.ok?.released === false) {
      await new Promise((r) => setTimeout(r, 31_000));
      answer = await page.invoke('webview.release_memory');
    }
    const { released, beforeKiB, afterKiB } = answer.ok ?? {};
    assert.equal(released, true, JSON.stringify(answer));
    // The figures come from the web process's own helper module, so it was found and loaded.
    assert.ok(beforeKiB > 10_000 && afterKiB > 10_000, JSON.stringify(answer));
    assert.deepEqual(await page.invoke('webview.release_memory'), { ok: { released: false } });
  });

  test('the dev instance address reaches the page escaped', async () => {
    assert.equal(await page.run('return window.__VELNIX_DEV_INSTANCE_URL__'), 'http://127.0.0.1:9/"quoted"</script>');
  });

  test('operations outside the permission set reject and the host keeps running', async () => {
    for (const cmd of ['window.close', 'fs.read_file', 'shell.execute']) {
      assert.deepEqual(await page.invoke(cmd), { error: `operation not permitted: ${cmd}` });
    }
    const ftp = await page.invoke('shell.open', { path: 'ftp://example.com/file' });
    assert.ok(ftp.error, 'ftp must be refused');
    assert.deepEqual(await page.invoke('app.version'), { ok: '0.6.23' });
  });

  test('the loopback listener captures the redirect', async () => {
    const { ok: port } = await page.invoke('start_oauth_server');
    assert.ok(Number.isInteger(port) && port > 0 && port < 65536, `port ${port}`);
    const answer = await fetch(`http://127.0.0.1:${port}/callback?code=x&state=y`);
    assert.equal(answer.status, 200);
    assert.match(await answer.text(), /Connexion réussie/);
    assert.deepEqual(await page.invoke('poll_oauth_callback'), { ok: `http://127.0.0.1:${port}/callback?code=x&state=y` });
    assert.deepEqual(await page.invoke('poll_oauth_callback'), { ok: '' });
  });

  test('vault records round-trip through the bridge', async () => {
    const { ok: snapshot, error } = await page.invoke('vault.initialize', { path: 'vault.hold' });
    assert.ok(Number.isInteger(snapshot), error);
    assert.deepEqual(await page.invoke('vault.create_client', { snapshot, name: 'e2e' }), { ok: null });
    const value = Buffer.from('très secret').toString('base64');
    assert.deepEqual(await page.invoke('vault.save_record', { snapshot, client: 'e2e', key: 'token', value }), { ok: null });
    assert.deepEqual(await page.invoke('vault.save_record', { snapshot, client: 'e2e', key: 'gone', value }), { ok: null });
    assert.deepEqual(await page.invoke('vault.get_record', { snapshot, client: 'e2e', key: 'token' }), { ok: value });
    assert.deepEqual(await page.invoke('vault.remove_record', { snapshot, client: 'e2e', key: 'gone' }), { ok: null });
    assert.deepEqual(await page.invoke('vault.get_record', { snapshot, client: 'e2e', key: 'gone' }), { ok: null });
    assert.deepEqual(await page.invoke('vault.save', { snapshot }), { ok: null });
    const execute = await page.invoke('vault.execute', { snapshot, client: 'e2e', procedure: 'x' });
    assert.match(execute.error ?? '', /unsupported/);
    assert.ok(fs.existsSync(path.join(appDir, 'salt.txt')), 'salt file in app-local-data');
    const file = fs.readFileSync(path.join(appDir, 'vault.hold'));
    assert.ok(!file.includes('très secret') && !file.includes(value), 'snapshot holds no plain text');
  });

  test('a page notification reaches the desktop notification service', async () => {
    // The desktop's answer is settled before the page loads (views driven by WebDriver
    // refuse permission prompts, so none is asked here).
    assert.equal(await page.run('return Notification.permission'), 'granted');
    await page.run("new Notification('Bonjour e2e', { body: 'depuis la page' })");
    await waitFor(() => notificationCalls().includes('Bonjour e2e'), { what: 'the Notify call' });
    assert.match(notificationCalls(), /depuis la page/);
    assert.deepEqual(await page.invoke('notification.is_permission_granted'), { ok: true });
    assert.deepEqual(await page.invoke('notification.permission_state'), { ok: 'granted' });
    assert.deepEqual(await page.invoke('notification.notify', { title: 'Depuis le pont', body: 'corps' }), { ok: null });
    await waitFor(() => notificationCalls().includes('Depuis le pont'), { what: 'the bridge Notify call' });
  });

  test('the badge count goes out as a launcher entry signal', async () => {
    const monitor = spawn('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry'"]);
    let seen = '';
    monitor.stdout.on('data', (chunk) => (seen += chunk));
    try {
      // dbus-monitor announces itself once its match rule is in place.
      await waitFor(() => seen.length > 0, { what: 'dbus-monitor' }).catch(() => {});
      assert.deepEqual(await page.invoke('window.set_badge_count', { count: 7 }), { ok: null });
      assert.deepEqual(await page.invoke('window.set_badge_count', { count: null }), { ok: null });
      await waitFor(() => (seen.match(/member=Update/g) ?? []).length >= 2, { what: 'two Update signals' });
      const [shown, cleared] = seen.split('member=Update').slice(1);
      assert.match(shown, /application:\/\/net\.fennimoxa\.velnix\.desktop/);
      assert.match(shown, /"count"\s+variant\s+int64 7/);
      assert.match(shown, /"count-visible"\s+variant\s+boolean true/);
      assert.match(cleared, /"count-visible"\s+variant\s+boolean false/);
    } finally {
      monitor.kill();
    }
  });

  test('links with target _blank open through the desktop handler', async () => {
    await page.run(`
      for (const [id, target] of [['blank', '_blank'], ['plain', '']]) {
        const a = document.createElement('a');
        a.id = id; a.href = 'https://example.com/' + id; a.textContent = id;
        if (target) a.target = target;
        a.style = 'position:fixed;left:40px;top:' + (id === 'blank' ? 100 : 160) + 'px;font-size:30px;z-index:99999';
        document.body.appendChild(a);
      }
      // Keep the plain link from navigating the test page away.
      document.getElementById('plain').addEventListener('click', (e) => e.preventDefault());`);
    await page.click(await page.find('#plain'));
    await page.click(await page.find('#blank'));
    await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').includes('/blank'), {
      what: 'the recorder to receive the address',
    });
    assert.equal(fs.readFileSync(opened, 'utf8'), 'https://example.com/blank\n');
    assert.equal(await page.run('return location.href'), startUrl);
  });

  test('the window never leaves the embedded UI', async () => {
    await page.run("window.__stillHere = true");
    // Another origin, another file of the application's own origin (a relative link's
    // address), and the blank page: a script reaches none of them, and opens nothing.
    for (const address of ['https://example.com/elsewhere', '/x', 'app://main/assets/', 'about:blank']) {
      await page.run(`location.href = ${JSON.stringify(address)}`);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await page.run('return location.href'), startUrl, address);
      assert.equal(await page.run('return window.__stillHere === true'), true, `the document was replaced by ${address}`);
    }
    await page.run("location.hash = '#/channels/c1'");
    assert.equal(await page.run('return location.href'), `${startUrl}#/channels/c1`);
    await page.run("history.replaceState(null, '', location.pathname)");
    assert.deepEqual(await page.invoke('app.version'), { ok: '0.6.23' });
    assert.ok(!fs.readFileSync(opened, 'utf8').includes('elsewhere'), 'a script opened the browser');
  });

  test('a link the user follows out of the application opens in the system browser', async () => {
    await page.run(`
      for (const [id, href] of [['out', 'https://example.com/followed'], ['relative', '/x']]) {
        const a = document.createElement('a');
        a.id = id; a.href = href; a.textContent = id;
        a.style = 'position:fixed;left:40px;top:' + (id === 'out' ? 100 : 160) + 'px;font-size:30px;z-index:99999';
        document.body.appendChild(a);
      }`);
    await page.click(await page.find('#relative'));
    await page.click(await page.find('#out'));
    await waitFor(() => fs.readFileSync(opened, 'utf8').includes('/followed'), {
      what: 'the recorder to receive the followed address',
    });
    assert.equal(await page.run('return location.href'), startUrl);
    assert.equal(await page.run('return window.__stillHere === true'), true);
    assert.ok(!fs.readFileSync(opened, 'utf8').includes('/x\n'), 'the relative link left the application');
  });

  test('localStorage is written for the next run', async () => {
    await page.run("localStorage.setItem('velnix:e2e', 'survives')");
    assert.equal(await page.run("return localStorage.getItem('velnix:e2e')"), 'survives');
  });
});

describe('second run with the same data directory', () => {
  let page;
  before(async () => {
    page = await newSession(driver, binary, ['velnix://open/channel-1']);
    await page.go(startUrl);
  });
  after(async () => page?.close());

  test('the deep link given on the command line is current', async () => {
    assert.deepEqual(await page.invoke('deep_link.get_current'), { ok: ['velnix://open/channel-1'] });
  });

  test('localStorage survived the restart', async () => {
    assert.equal(await page.run("return localStorage.getItem('velnix:e2e')"), 'survives');
  });

  test('the saved vault record survived the restart', async () => {
    const { ok: snapshot } = await page.invoke('vault.initialize', { path: path.join(appDir, 'vault.hold') });
    assert.deepEqual(await page.invoke('vault.load_client', { snapshot, name: 'e2e' }), { ok: null });
    assert.deepEqual(await page.invoke('vault.get_record', { snapshot, client: 'e2e', key: 'token' }), {
      ok: Buffer.from('très secret').toString('base64'),
    });
  });
});
