// A desktop with a stored session for the host: a dev instance that approves by itself, and
// one sign-in through the real sign-in screen (WebDriver), after which the vault and local
// storage in the desktop's XDG directories let the host start signed in without automation.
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
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await driver.get(START_URL);
    await driver.wait(until.elementLocated(By.css('input[type="url"]')), 30_000);
    await driver.findElement(By.xpath('//button[normalize-space()="Se connecter"]')).click();
    await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000);
    // Let the sign-in finish its writes (profile, history) before the session ends.
    await sleep(1_000);
  } finally {
    await driver.quit();
  }
  return { devUrl, dirs };
}
