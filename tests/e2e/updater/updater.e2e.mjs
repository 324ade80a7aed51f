// End to end: the real host updates itself from a release server on 127.0.0.1.
// The old and the "newer" executables are test builds whose update endpoint and public key
// (a minisign key made for the test) point at that server. Refused releases (tampered
// artifact, tampered signature, a download dropped or stalled half way) leave the installed
// executable byte for byte intact and still starting; the signed release is downloaded with
// progress, verified, installed over the executable, and the restarted app is the new version.
//   node tests/e2e/updater/updater.e2e.mjs OLD_HOST NEW_HOST DEV_INSTANCE KEY_DIR PORT NEW_VERSION
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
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
  saveScreenshot,
  startDemoInstance,
  startInspectableHost,
  waitFor,
} from '../lib/harness.mjs';
import { startReleaseServer } from './releaseServer.mjs';

const [oldHost, newHost, devInstanceBinary, keyDir] = process.argv.slice(2, 6).map((p) => resolve(p));
const port = Number(process.argv[6]);
const newVersion = process.argv[7];
const OLD_VERSION = '0.6.23';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-updater-'));
const group = processGroup();
const { log, check } = reporter('e2e-updater');

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// ---- the release and its refused variants ----

/** Signs `file` with the minisign key in `dir`; answers the manifest's Base64 signature. */
function sign(file, dir) {
  execFileSync('minisign', ['-S', '-s', join(dir, 'test.key'), '-m', file, '-x', `${file}.minisig`], { stdio: 'ignore' });
  return Buffer.from(readFileSync(`${file}.minisig`)).toString('base64');
}

function releaseFiles() {
  const dir = join(work, 'release');
  mkdirSync(dir);
  const artifact = join(dir, 'velnix');
  copyFileSync(newHost, artifact);
  const body = readFileSync(artifact);
  const signature = sign(artifact, keyDir);
  // A key of the right format that the build does not trust.
  const strangerDir = join(work, 'stranger');
  mkdirSync(strangerDir);
  execFileSync('minisign', ['-G', '-W', '-p', join(strangerDir, 'test.pub'), '-s', join(strangerDir, 'test.key')], { stdio: 'ignore' });
  const strangerSignature = sign(artifact, strangerDir);
  const tampered = Buffer.from(body);
  tampered[Math.floor(tampered.length / 2)] ^= 0x01;
  // The signature file with one byte of its signature line changed.
  const minisig = readFileSync(`${artifact}.minisig`, 'utf8').split('\n');
  const line = minisig[1];
  minisig[1] = line.slice(0, 20) + (line[20] === 'A' ? 'B' : 'A') + line.slice(21);
  const alteredSignature = Buffer.from(minisig.join('\n')).toString('base64');
  return { body, signature, strangerSignature, alteredSignature, tampered };
}

// ---- the installed app ----

/** The installed copy of the old executable, in a directory the user may write. */
function installOld() {
  const dir = join(work, 'install');
  mkdirSync(dir);
  const path = join(dir, 'velnix');
  copyFileSync(oldHost, path);
  chmodSync(path, 0o755);
  return { dir, path, bytes: sha256(readFileSync(path)) };
}

/** A copy of the old executable where the package manager installs, when this user may write there. */
function packagedCopy() {
  try {
    const dir = mkdtempSync('/usr/lib/velnix-e2e-');
    const path = join(dir, 'velnix');
    copyFileSync(oldHost, path);
    chmodSync(path, 0o755);
    return { dir, path };
  } catch {
    return null;
  }
}

function assertIntact(installed, what) {
  assert(sha256(readFileSync(installed.path)) === installed.bytes, `${what}: the installed executable changed`);
  const left = readdirSync(installed.dir).filter((name) => name !== 'velnix');
  assert(left.length === 0, `${what}: files left next to the executable: ${left.join(', ')}`);
}

// ---- page scripts ----

const INVOKE = `const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.velnix.postMessage({ cmd: arguments[0], args: arguments[1] })
    .then((value) => done({ ok: value === undefined ? null : value }),
          (error) => done({ error: String(error && error.message !== undefined ? error.message : error) }));`;

/** Records the host's download events in local storage (it outlives the restart). */
const RECORD_EVENTS = `
  if (!window.__e2eRecording) {
    window.__e2eRecording = true;
    const deliver = window.__velnixHostEvent;
    window.__velnixHostEvent = (name, payload) => {
      if (name === 'updater://download') {
        const list = JSON.parse(localStorage.getItem('e2e-download-events') ?? '[]');
        localStorage.setItem('e2e-download-events', JSON.stringify([...list, payload]));
      }
      if (deliver) deliver(name, payload);
    };
  }
  localStorage.removeItem('e2e-download-events');`;

const DIALOG_TEXT = `
  const card = [...document.querySelectorAll('[role="dialog"], [aria-modal="true"]')]
    .find((el) => el.textContent.includes('Nouvelle version disponible'));
  return card ? card.textContent : null;`;

/** Notes whether the dialog went through "downloading" since it was armed. */
const WATCH_DOWNLOADING = `
  window.__e2eSawDownloading = false;
  window.__e2eWatch?.disconnect();
  window.__e2eWatch = new MutationObserver(() => {
    if (document.body.textContent.includes('Téléchargement de la version')) window.__e2eSawDownloading = true;
  });
  window.__e2eWatch.observe(document.body, { subtree: true, childList: true, characterData: true });`;

const CLICK_BUTTON = `
  const hit = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
  if (hit) hit.click();
  return Boolean(hit);`;

const PROGRESS_WIDTH = `
  const card = [...document.querySelectorAll('[role="dialog"], [aria-modal="true"]')]
    .find((el) => el.textContent.includes('Nouvelle version disponible'));
  const bar = card && [...card.querySelectorAll('[role="progressbar"], [style*="width"]')].pop();
  return bar ? bar.getAttribute('aria-valuenow') ?? bar.style.width : null;`;

async function invoke(driver, cmd, args = {}) {
  const answer = await driver.executeAsyncScript(INVOKE, cmd, args);
  if (answer.error !== undefined) throw new Error(`${cmd}: ${answer.error}`);
  return answer.ok;
}


/** Asks the host to restart as the page would, and attaches a new session to the new image. */
async function restartHost(session, host, env) {
  await session.driver.executeScript(
    "window.webkit.messageHandlers.velnix.postMessage({ cmd: 'process.restart', args: {} }).catch(() => {}); return true;",
  ).catch(() => {});  // the answer may be lost with the replaced image
  return reattach(session, host, env);
}

async function reattach(session, host, env) {
  // The image is replaced within milliseconds; the driver holding the old one is ended.
  await new Promise((r) => setTimeout(r, 500));
  await session.stop();
  return attachHostSession(group, host.inspector, env);
}

async function main() {
  const secret = 'e2e-updater-admin';
  const env = fakeBrowserDesktop(mkdtempSync(join(work, 'desktop-')), join(work, 'browser.log'));
  const { devUrl } = await startDemoInstance(group, devInstanceBinary, work, secret, env);
  const files = releaseFiles();
  const server = await startReleaseServer(port);
  const installed = installOld();
  log(`release ${newVersion} (${files.body.length} bytes) on port ${port}`);

  // The manifest first offers the release with a signature from an untrusted key.
  server.set({ version: newVersion, body: files.body, signature: files.strangerSignature });
  const host = await startInspectableHost(group, installed.path, [`--dev-instance-url=${devUrl}`], env);
  let session = await attachHostSession(group, host.inspector, env);

  /** Opens the app, signing in when the stored session is not restored. */
  const openApp = async (driver) => {
    await driver.get(START_URL);
    await driver.wait(
      async () =>
        (await driver.findElements(By.css('[data-testid="app-frame"]'))).length > 0 ||
        (await driver.findElements(By.xpath('//button[normalize-space()="Se connecter"]'))).length > 0,
      30_000,
      'neither the frame nor the sign-in screen',
    );
    const signIn = await driver.findElements(By.xpath('//button[normalize-space()="Se connecter"]'));
    if (signIn.length > 0) await signIn[0].click();
    await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000, 'no application frame');
    await driver.executeScript(RECORD_EVENTS);
  };

  /** Offers the release (the dialog, or the bridge's check) and answers the check. */
  const offer = async (driver) => {
    const found = await invoke(driver, 'updater.check');
    assert(found?.version === newVersion, `check answered ${JSON.stringify(found)}`);
    assert(found.installMode === 'automatic', `installMode ${found.installMode} for a user-writable install`);
    const text = await waitFor(() => driver.executeScript(DIALOG_TEXT), { timeout: 20_000, what: 'the update dialog' });
    assert(text.includes(newVersion), `the dialog does not name ${newVersion}: ${text}`);
    return found;
  };

  /** Presses the dialog's install button; answers the dialog's error text once refused. */
  const installRefused = async (driver, button) => {
    await driver.executeScript(WATCH_DOWNLOADING);
    assert(await driver.executeScript(CLICK_BUTTON, button), `no "${button}" button`);
    return waitFor(
      async () => {
        const [text, sawDownloading] = await driver.executeScript(`${DIALOG_TEXT.replace('return card ? card.textContent : null;', 'return [card ? card.textContent : null, window.__e2eSawDownloading];')}`);
        return sawDownloading && text?.includes("L'installation de la mise à jour a échoué") ? text : null;
      },
      { timeout: 60_000, what: 'the install error in the dialog' },
    );
  };

  await check('a release signed by an untrusted key is offered, refused, and the old executable stays', async () => {
    await openApp(session.driver);
    await offer(session.driver);
    const error = await installRefused(session.driver, 'Installer et redémarrer');
    log(`refused: ${error.trim().slice(0, 120)}`);
    await saveScreenshot(session.driver, 'updater-refused');
    assertIntact(installed, 'untrusted key');
  });

  await check('after the refusal the old executable still starts (restart)', async () => {
    server.set({ version: newVersion, body: files.tampered, signature: files.signature });
    session = await restartHost(session, host, env);
    await openApp(session.driver);
    assert((await invoke(session.driver, 'app.version')) === OLD_VERSION, 'the restarted app is not the old version');
    assert(readlinkSync(`/proc/${host.child.pid}/exe`) === installed.path, 'the restarted process runs another file');
  });

  let button = 'Installer et redémarrer';
  let requestsBefore = 0;
  const refusals = [
    ['a tampered artifact', () => server.set({ version: newVersion, body: files.tampered, signature: files.signature })],
    ['an altered signature', null],
    ['a download dropped half way', () => server.set({ version: newVersion, body: files.body, signature: files.signature, behaviour: 'drop' })],
  ];
  await offer(session.driver);
  for (const [what, serve] of refusals) {
    await check(`${what} is refused and the old executable stays`, async () => {
      if (!serve) {
        // The signature travels in the manifest: the host must check again to see it.
        server.set({ version: newVersion, body: files.body, signature: files.alteredSignature });
        await invoke(session.driver, 'updater.check');
      } else {
        serve();
      }
      await installRefused(session.driver, button);
      button = 'Réessayer';
      assertIntact(installed, what);
    });
  }
  // Back to the good signature for what follows.
  server.set({ version: newVersion, body: files.body, signature: files.signature, behaviour: 'stall' });
  await invoke(session.driver, 'updater.check');

  await check('a download that stalls half way leaves the old executable, then fails when cut', async () => {
    const refused = installRefused(session.driver, button);
    await waitFor(() => server.hasStalled(), { timeout: 30_000, what: 'the stalled download' });
    await new Promise((r) => setTimeout(r, 1500));
    assertIntact(installed, 'stalled download');
    server.dropStalled();
    await refused;
    assertIntact(installed, 'stalled then cut download');
  });

  await check('the signed release downloads with progress, installs, restarts, and the new version runs', async () => {
    server.set({ version: newVersion, body: files.body, signature: files.signature });
    const started = Date.now();
    await session.driver.executeScript(RECORD_EVENTS);
    assert(await session.driver.executeScript(CLICK_BUTTON, button), `no "${button}" button`);
    const downloading = await waitFor(() => session.driver.executeScript(DIALOG_TEXT), { timeout: 20_000, what: 'the dialog while downloading' });
    assert(downloading.includes(`Téléchargement de la version ${newVersion} en cours`), `dialog while downloading: ${downloading}`);
    // The bar is sampled while the paced download runs (about 1.2 s).
    const seen = new Set();
    const sampling = Date.now();
    while (Date.now() - sampling < 3000 && sha256(readFileSync(installed.path)) === installed.bytes) {
      const width = await session.driver.executeScript(PROGRESS_WIDTH).catch(() => null);
      if (width !== null) seen.add(width);
      await new Promise((r) => setTimeout(r, 50));
    }
    const partial = [...seen].filter((w) => parseFloat(w) > 0 && parseFloat(w) < 100);
    log(`progress bar widths seen: ${[...seen].join(' ')}`);
    assert(partial.length > 0, `no progress between 0 and 100 % was shown: ${[...seen].join(' ')}`);
    await waitFor(() => sha256(readFileSync(installed.path)) === sha256(files.body), { timeout: 30_000, what: 'the new executable in place' });
    log(`downloaded and installed in ${Date.now() - started} ms`);
    // The dialog restarts the app itself once the install is done.
    await waitFor(() => !readlinkSync(`/proc/${host.child.pid}/exe`).endsWith(' (deleted)'), { timeout: 30_000, what: 'the restart' });
    session = await reattach(session, host, env);
    await session.driver.get(START_URL);
    const events = JSON.parse(await session.driver.executeScript("return localStorage.getItem('e2e-download-events')"));
    const startedEvent = events.find((e) => e.event === 'Started');
    const total = events.filter((e) => e.event === 'Progress').reduce((sum, e) => sum + e.data.chunkLength, 0);
    assert(startedEvent?.data.contentLength === files.body.length, `Started: ${JSON.stringify(startedEvent)}`);
    assert(total === files.body.length, `progress adds up to ${total}, not ${files.body.length}`);
    assert(events.at(-1)?.event === 'Finished', `last event ${JSON.stringify(events.at(-1))}`);
    log(`${events.length} download events before the restart`);
    await openApp(session.driver);
    assert((await invoke(session.driver, 'app.version')) === newVersion, 'the restarted app is not the new version');
    assert(readlinkSync(`/proc/${host.child.pid}/exe`) === installed.path, 'the restarted process runs another file');
    assert((await invoke(session.driver, 'updater.check')) === null, 'the new version still offered an update');
    requestsBefore = server.state.requests;
    const userButton = await session.driver.findElement(By.css('[data-testid="navigation-rail"] button:has(> [role="img"])'));
    await userButton.click();
    const menu = await session.driver.wait(until.elementLocated(By.css('[data-testid="status-menu"]')), 10_000);
    const text = await menu.getText();
    assert(text.includes(`velnix v${newVersion}`), `the status menu shows ${JSON.stringify(text)}`);
    await saveScreenshot(session.driver, 'updater-new-version');
  });
  await session.stop();
  host.child.kill('SIGTERM');
  await new Promise((r) => host.child.once('exit', r));

  await check('an executable in the package manager\'s tree is offered the download page, never an install', async () => {
    const packaged = packagedCopy();
    if (!packaged) {
      log('skipped: /usr/lib is not writable here');
      return;
    }
    try {
      const browserLog = join(work, 'packaged-browser.log');
      const packagedEnv = fakeBrowserDesktop(mkdtempSync(join(work, 'desktop-')), browserLog);
      server.set({ version: newVersion, body: files.body, signature: files.signature });
      const app = await startInspectableHost(group, packaged.path, [`--dev-instance-url=${devUrl}`], packagedEnv);
      const attached = await attachHostSession(group, app.inspector, packagedEnv);
      await openApp(attached.driver);
      const found = await invoke(attached.driver, 'updater.check');
      assert(found?.installMode === 'manual', `installMode ${found?.installMode} under /usr`);
      const text = await waitFor(() => attached.driver.executeScript(DIALOG_TEXT), { timeout: 20_000, what: 'the update dialog' });
      assert(!text.includes('Installer et redémarrer'), `the dialog offers an install that cannot work: ${text}`);
      const refused = await attached.driver.executeAsyncScript(INVOKE, 'updater.download_and_install', {});
      assert(refused.error?.includes('cannot be replaced'), `the host accepted the install: ${JSON.stringify(refused)}`);
      assert(await attached.driver.executeScript(CLICK_BUTTON, 'Ouvrir la page de téléchargement'), 'no download page button');
      await waitFor(() => readFileSync(browserLog, 'utf8').includes('open https://releases.fennimoxa.net/velnix/'), {
        what: 'the download page in the browser',
      });
      assert(sha256(readFileSync(packaged.path)) === sha256(readFileSync(oldHost)), 'the packaged executable changed');
      assert(server.state.requests === requestsBefore, 'the release was downloaded for a packaged install');
      await attached.stop();
      app.child.kill('SIGTERM');
    } finally {
      rmSync(packaged.dir, { recursive: true, force: true });
    }
  });
  await server.close();
}

await runSuite({ main, log, group, work });
