// End to end: the real host under Xvfb, driven through WebKitWebDriver, signing in to the
// real dev instance through the system-browser path.
//   node tests/e2e/signin/signin.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
import {
  START_URL,
  assert,
  attachHostSession,
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  reporter,
  runSuite,
  startDevInstance,
  startInspectableHost,
  startWebDriver,
} from '../lib/harness.mjs';
import { startHoldingRelay } from './heldRequests.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const TOKEN_TTL_S = 5;

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-signin-'));
const browserLog = join(work, 'browser.log');
const group = processGroup();
const { log, check } = reporter('e2e-signin');

function browserOpens() {
  return existsSync(browserLog) ? readFileSync(browserLog, 'utf8').split('\n').filter((l) => l.startsWith('open ')) : [];
}

function within(ms, promise, what) {
  let timer;
  const bound = new Promise((_, rej) => (timer = setTimeout(() => rej(new Error(`${what}: no answer within ${ms} ms`)), ms)));
  return Promise.race([promise, bound]).finally(() => clearTimeout(timer));
}

async function openApp(driverUrl, devUrl) {
  const driver = await within(30_000, openHostSession(driverUrl, hostBinary, devUrl), 'starting the app');
  await within(15_000, driver.get(START_URL), 'loading the UI');
  return driver;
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

/** Saves a screenshot of the X display when E2E_SCREENSHOTS names a directory. */
async function snapshot(name) {
  if (!process.env.E2E_SCREENSHOTS) return;
  mkdirSync(process.env.E2E_SCREENSHOTS, { recursive: true });
  await new Promise((r) => setTimeout(r, 300)); // let the last frame paint
  const result = spawnSync('import', ['-window', 'root', join(process.env.E2E_SCREENSHOTS, `${name}.png`)], { timeout: 10_000 });
  if (result.status !== 0) log(`no screenshot ${name}: ${result.stderr}`);
}

async function main() {
  const env = fakeBrowserDesktop(work, browserLog);
  const devUrl = await startDevInstance(
    group,
    devInstanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', 'demo', '--auto-approve', '--token-ttl', String(TOKEN_TTL_S)],
    env,
  );
  const driverUrl = await startWebDriver(group, env);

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

  await check('an address typed with an upper-case scheme signs in through the browser', async () => {
    const field = await driver.findElement(SIGN_IN_FIELD);
    await field.clear();
    await field.sendKeys(devUrl.replace(/^http:\/\//, 'HTTP://'));
    await driver.findElement(button('Se connecter')).click();
    await waitForFrame(driver);
    const opens = browserOpens();
    assert(opens.length === 2, `browser opened ${opens.length} times`);
    assert(opens[1].startsWith(`open ${devUrl}/oauth/authorize?`), `browser opened ${opens[1]}`);
  });
  await driver.quit();

  await check('a host killed as soon as the signed-in frame is drawn restores the session at the next start', async () => {
    // A desktop of its own, signed out; the host runs by itself so that it can be killed.
    // The profile request is held back: whatever the sign-in stores only after the profile
    // would be lost with the host.
    const killedEnv = fakeBrowserDesktop(mkdtempSync(join(work, 'killed-')), browserLog);
    const relay = await startHoldingRelay(devUrl, ['GET /velnix/api/v1/me'], 5_000);
    const first = await startInspectableHost(group, hostBinary, [`--dev-instance-url=${relay.url}`], killedEnv);
    const session = await attachHostSession(group, first.inspector, killedEnv);
    await session.driver.get(START_URL);
    await session.driver.wait(until.elementLocated(button('Se connecter')), 20_000).click();
    await waitForFrame(session.driver);
    const exited = new Promise((r) => first.child.once('exit', r));
    first.child.kill('SIGKILL');
    await exited;
    await session.stop();
    relay.hold.on = false;

    const again = await startInspectableHost(group, hostBinary, [], killedEnv);
    const restarted = await attachHostSession(group, again.inspector, killedEnv);
    await restarted.driver.get(START_URL);
    const shown = await restarted.driver.wait(until.elementLocated(By.css('[data-testid="app-frame"], input[type="url"]')), 30_000);
    assert((await shown.getTagName()) !== 'input', 'the sign-in screen came back: the session was lost with the killed host');
    again.child.kill('SIGTERM');
    await restarted.stop();
    await relay.stop();
  });
}

await runSuite({
  main,
  log,
  group,
  work,
  onFailure: () => {
    if (existsSync(browserLog)) log('browser log:\n' + readFileSync(browserLog, 'utf8'));
  },
});
