// A desktop with a stored session for the host: a dev instance that approves by itself, and
// one sign-in through the real sign-in screen (WebDriver), after which the vault and local
// storage in the desktop's XDG directories let the host start signed in without automation.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { START_URL, fakeBrowserDesktop, openHostSession, startDevInstance, startWebDriver } from '../../tests/e2e/lib/harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Starts the dev instance (demo seed unless told) and signs in once.
 * Answers { devUrl, dirs } where dirs are the XDG variables of the signed-in desktop.
 */
export async function signedInDesktop(group, hostBinary, instanceBinary, work, { seed = 'demo', extraArgs = [] } = {}) {
  const desktop = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const dirs = {
    XDG_DATA_HOME: desktop.XDG_DATA_HOME,
    XDG_CONFIG_HOME: desktop.XDG_CONFIG_HOME,
    XDG_CACHE_HOME: desktop.XDG_CACHE_HOME,
    XDG_DATA_DIRS: desktop.XDG_DATA_DIRS,
  };
  const devUrl = await startDevInstance(
    group,
    instanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', seed, '--auto-approve', ...extraArgs],
    { ...process.env, ...dirs },
  );
  const driverUrl = await startWebDriver(group, { ...desktop });
  // On a loaded machine the session's last writes may not reach the disk before the window
  // closes: check that a plain start restores it, and sign in again when it does not.
  for (let attempt = 1; ; attempt += 1) {
    await signIn(driverUrl, hostBinary, devUrl);
    if (await restores(hostBinary, { ...process.env, ...dirs })) break;
    if (attempt === 3) throw new Error('the stored session is not restored after three sign-ins');
    console.error(`the stored session was not restored (sign-in ${attempt}); signing in again`);
  }
  return { devUrl, dirs };
}

async function signIn(driverUrl, hostBinary, devUrl) {
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await driver.get(START_URL);
    // The sign-in screen, or the frame when an earlier attempt's session came back after all.
    await driver.wait(until.elementLocated(By.css('input[type="url"], [data-testid="app-frame"]')), 30_000);
    const buttons = await driver.findElements(By.xpath('//button[normalize-space()="Se connecter"]'));
    if (buttons.length > 0) await buttons[0].click();
    await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000);
    // Let the sign-in finish its writes (profile, history) before the session ends.
    await sleep(2_000);
  } finally {
    await driver.quit();
  }
}

/** True when the host, started plainly, draws the signed-in shell within 30 s. */
async function restores(hostBinary, env) {
  const child = spawn(hostBinary, ['--startup-timing'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    return await new Promise((resolve) => {
      let text = '';
      const timer = setTimeout(() => resolve(false), 30_000);
      child.stdout.on('data', (d) => {
        text += d;
        if (text.includes('velnix mark shell')) {
          clearTimeout(timer);
          resolve(true);
        } else if (text.includes('velnix mark sign-in')) {
          clearTimeout(timer);
          resolve(false);
        }
      });
      child.once('exit', () => resolve(false));
    });
  } finally {
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
  }
}
