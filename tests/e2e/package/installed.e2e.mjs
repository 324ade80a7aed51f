// The installed package's app starts to its sign-in screen (the real executable from
// /usr/bin, through WebKitWebDriver, under Xvfb) and reports the packaged version.
//   node tests/e2e/package/installed.e2e.mjs /usr/bin/velnix VERSION
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import {
  START_URL,
  assert,
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  reporter,
  runSuite,
  saveScreenshot,
  startWebDriver,
} from '../lib/harness.mjs';

const [binary, version] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-package-'));
const group = processGroup();
const { log, check } = reporter('e2e-package');

async function main() {
  const env = fakeBrowserDesktop(mkdtempSync(join(work, 'desktop-')), join(work, 'browser.log'));
  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, binary, 'http://127.0.0.1:9');
  try {
    await check('the installed app starts to its sign-in screen', async () => {
      await driver.get(START_URL);
      await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 30_000, 'no sign-in screen');
      await saveScreenshot(driver, 'package-sign-in');
      const answer = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.velnix.postMessage({ cmd: 'app.version', args: {} }).then(done, (e) => done(String(e)));`);
      assert(answer === version, `app.version answered ${answer}, not ${version}`);
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
