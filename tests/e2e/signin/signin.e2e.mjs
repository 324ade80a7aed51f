// End to end: the real host under Xvfb, driven through WebKitWebDriver, signing in to the
// real dev instance through the system-browser path.
//   node tests/e2e/signin/signin.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, until } from 'selenium-webdriver';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const here = fileURLToPath(new URL('.', import.meta.url));
const TOKEN_TTL_S = 5;
const START_URL = 'app://main/index.html';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-signin-'));
const browserLog = join(work, 'browser.log');
const children = [];

function log(...parts) {
  console.log('[e2e-signin]', ...parts);
}

function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.once('error', rej);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

function start(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  child.stderr.on('data', (d) => process.env.E2E_VERBOSE && process.stderr.write(d));
  return child;
}

function waitForLine(child, pattern, ms) {
  return new Promise((res, rej) => {
    let text = '';
    const timer = setTimeout(() => rej(new Error(`no ${pattern} within ${ms} ms: ${text}`)), ms);
    child.stdout.on('data', (d) => {
      text += d;
      const match = text.match(pattern);
      if (match) {
        clearTimeout(timer);
        res(match);
      }
    });
    child.once('exit', (code) => rej(new Error(`exited with ${code}: ${text}`)));
  });
}

async function waitForHttp(url, ms) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      await fetch(url);
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

function browserOpens() {
  return existsSync(browserLog) ? readFileSync(browserLog, 'utf8').split('\n').filter((l) => l.startsWith('open ')) : [];
}

/** A desktop whose default browser is the fake one. */
function desktopEnv() {
  const data = join(work, 'data');
  const config = join(work, 'config');
  mkdirSync(join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(data, 'applications', 'velnix-e2e-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=velnix e2e browser',
      `Exec=${process.execPath} ${join(here, 'fakeBrowser.mjs')} ${browserLog} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  const defaults = '[Default Applications]\nx-scheme-handler/http=velnix-e2e-browser.desktop\nx-scheme-handler/https=velnix-e2e-browser.desktop\n';
  writeFileSync(join(config, 'mimeapps.list'), defaults);
  return {
    ...process.env,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: join(work, 'cache'),
    XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
}

function within(ms, promise, what) {
  let timer;
  const bound = new Promise((_, rej) => (timer = setTimeout(() => rej(new Error(`${what}: no answer within ${ms} ms`)), ms)));
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

async function openApp(driverUrl, devUrl) {
  const driver = await within(30_000, openSession(driverUrl, devUrl), 'starting the app');
  await within(15_000, driver.get(START_URL), 'loading the UI');
  return driver;
}

async function openSession(driverUrl, devUrl) {
  return new Builder()
    .usingServer(driverUrl)
    .withCapabilities({
      browserName: 'velnix',
      'webkitgtk:browserOptions': { binary: hostBinary, args: ['--automation', `--dev-instance-url=${devUrl}`] },
    })
    .build();
}

const SIGN_IN_FIELD = By.css('input[type="url"]');
const FRAME = By.css('[data-testid="app-frame"]');
const RAIL = '[data-testid="navigation-rail"]';
const SETTINGS_BUTTON = By.css(`${RAIL} button[aria-label="Paramètres"]`);
// The rail's user button is the one holding the user's avatar.
const USER_BUTTON = By.css(`${RAIL} button:has(> [role="img"])`);
const STATUS_MENU = By.css('[data-testid="status-menu"]');
const button = (text) => By.xpath(`//button[normalize-space()="${text}"]`);

/** Signed in: the application frame is drawn. */
async function waitForFrame(driver) {
  return driver.wait(until.elementLocated(FRAME), 30_000);
}

/** The profile has arrived when the settings dialog shows the user's e-mail. */
async function waitForProfile(driver) {
  await driver.findElement(SETTINGS_BUTTON).click();
  const dialog = await driver.wait(until.elementLocated(By.css('[role="dialog"]')), 10_000);
  // The DOM text: WebDriver's visible-text rule drops the single-line ellipsised name and e-mail.
  const text = () => driver.executeScript('return arguments[0].textContent', dialog);
  await driver.wait(async () => (await text()).includes('@'), 10_000).catch(async () => {
    throw new Error(`profile never arrived; the dialog shows: ${await text()}`);
  });
  await snapshot('settings');
  await dialog.findElement(By.css('button[aria-label="Fermer"]')).click();
  await driver.wait(until.stalenessOf(dialog), 5_000, 'the settings dialog did not close');
}

async function check(name, body) {
  const started = Date.now();
  await body();
  log(`ok   ${name} (${Date.now() - started} ms)`);
}

/** Saves a screenshot of the X display when E2E_SCREENSHOTS names a directory. */
async function snapshot(name) {
  if (!process.env.E2E_SCREENSHOTS) return;
  mkdirSync(process.env.E2E_SCREENSHOTS, { recursive: true });
  await new Promise((r) => setTimeout(r, 300)); // let the last frame paint
  const result = spawnSync('import', ['-window', 'root', join(process.env.E2E_SCREENSHOTS, `${name}.png`)], { timeout: 10_000 });
  if (result.status !== 0) log(`no screenshot ${name}: ${result.stderr}`);
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

async function main() {
  const env = desktopEnv();
  const devPort = await freePort();
  const dev = start(
    devInstanceBinary,
    ['--port', String(devPort), '--data', join(work, 'instance.sqlite'), '--seed', 'demo', '--auto-approve', '--token-ttl', String(TOKEN_TTL_S)],
    env,
  );
  await waitForLine(dev, /listening on (http:\/\/127\.0\.0\.1:\d+)/, 15_000);
  const devUrl = `http://127.0.0.1:${devPort}`;

  const driverPort = await freePort();
  start('WebKitWebDriver', [`--port=${driverPort}`, '--host=127.0.0.1'], env);
  const driverUrl = `http://127.0.0.1:${driverPort}`;
  await waitForHttp(`${driverUrl}/status`, 10_000);

  let driver = await openApp(driverUrl, devUrl);
  let signedInAt = 0;
  await check('first start offers the dev instance and signs in through the browser', async () => {
    const field = await driver.wait(until.elementLocated(SIGN_IN_FIELD), 15_000);
    assert((await field.getAttribute('value')) === devUrl, `field shows ${await field.getAttribute('value')}`);
    await snapshot('sign-in');
    await driver.findElement(button('Se connecter')).click();
    await waitForFrame(driver);
    signedInAt = Date.now();
    await waitForProfile(driver);
    await snapshot('signed-in');
    const opens = browserOpens();
    assert(opens.length === 1, `browser opened ${opens.length} times`);
    const authorize = new URL(opens[0].slice(5));
    assert(authorize.pathname === '/oauth/authorize', `browser opened ${authorize}`);
    assert(authorize.searchParams.get('code_challenge_method') === 'S256', 'no S256 challenge');
    // The tokens live in the vault only; the mirror holds the instance.
    const keys = await driver.executeScript('return Object.keys(window.localStorage)');
    assert(keys.includes('velnix:velnix_instance_url'), `mirror keys: ${keys}`);
    assert(!keys.some((k) => k.includes('tokens')), `token record in local storage: ${keys}`);
  });
  await driver.quit();

  // Let the access token expire: the next start must renew it to get the profile at all.
  const wait = signedInAt + (TOKEN_TTL_S + 1) * 1000 - Date.now();
  if (wait > 0) await new Promise((r) => setTimeout(r, wait));

  driver = await openApp(driverUrl, devUrl);
  await check('a restart restores the session without the browser, renewing the expired token', async () => {
    await waitForFrame(driver);
    await waitForProfile(driver);
    assert(browserOpens().length === 1, 'the browser was opened again');
  });

  await check('sign-out shows the sign-in screen with the same URL and chip', async () => {
    await driver.findElement(USER_BUTTON).click();
    const menu = await driver.wait(until.elementLocated(STATUS_MENU), 10_000);
    await snapshot('status-menu');
    await menu.findElement(By.xpath('.//button[normalize-space()="Se déconnecter"]')).click();
    const field = await driver.wait(until.elementLocated(SIGN_IN_FIELD), 10_000);
    assert((await field.getAttribute('value')) === devUrl, `field shows ${await field.getAttribute('value')}`);
    const chip = await driver.findElement(By.css('button[aria-pressed="true"]'));
    assert((await chip.getText()) === devUrl.replace('http://', ''), `chip shows ${await chip.getText()}`);
    await snapshot('signed-out');
  });
  await driver.quit();

  driver = await openApp(driverUrl, devUrl);
  await check('after sign-out a restart stays signed out', async () => {
    await driver.wait(until.elementLocated(SIGN_IN_FIELD), 15_000);
    await driver.findElement(button('Se connecter'));
  });
  await driver.quit();
}

let failed = false;
try {
  await main();
  log('all checks passed');
} catch (error) {
  failed = true;
  log('FAILED:', error?.stack ?? error);
  if (existsSync(browserLog)) log('browser log:\n' + readFileSync(browserLog, 'utf8'));
} finally {
  for (const child of children.reverse()) child.kill('SIGTERM');
  await new Promise((r) => setTimeout(r, 300));
  if (!process.env.E2E_KEEP) rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
