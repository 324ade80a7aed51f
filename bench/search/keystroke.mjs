// Keystroke to results painted, in the real host against the dev instance holding the grown
// database of search_bench: the search dialog is opened, a query typed in one burst, and the
// time from its last key to the first frame showing message results is taken, less the
// 250 ms the dialog waits for the typing to pause.
//   node bench/search/keystroke.mjs HOST_BINARY DEV_INSTANCE_BINARY DB_PATH
import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import {
  START_URL,
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  startDevInstance,
  startWebDriver,
} from '../../tests/e2e/lib/harness.mjs';

const [hostBinary, devInstanceBinary, dbPath] = process.argv.slice(2).map((p) => resolve(p));
const DELAY_MS = 250;
const QUERIES = ['projet', 'réunion client', 'budget', 'migration', 'ref4242', 'sécurité', 'graphique', 'demain équipe', 'trimestre', 'maquette', 'livraison', 'ticket'];
const SEARCH_FIELD = 'input[placeholder="Rechercher des messages, fichiers, personnes..."]';

// Notes the time of every key and of the first frame after message rows appear.
const INSTRUMENT = `
  window.__lastKey = 0;
  window.__painted = 0;
  document.addEventListener('keydown', () => { window.__lastKey = performance.now(); window.__painted = 0; }, true);
  new MutationObserver(() => {
    if (window.__painted || !window.__lastKey) return;
    if (!document.querySelector('[data-search-row="message"]')) return;
    window.__painted = -1;
    requestAnimationFrame(() => { window.__painted = performance.now(); });
  }).observe(document.body, { childList: true, subtree: true });`;

const work = mkdtempSync(join(tmpdir(), 'velnix-bench-search-'));
const group = processGroup();

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

try {
  const db = join(work, 'instance.sqlite');
  copyFileSync(dbPath, db);
  const env = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const devUrl = await startDevInstance(group, devInstanceBinary, ['--data', db, '--auto-approve=camille'], env);
  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await driver.get(START_URL);
    const signIn = await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 20_000);
    await signIn.click();
    await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 60_000);
    await driver.executeScript(INSTRUMENT);
    const figures = [];
    for (const [round, query] of [...QUERIES, ...QUERIES].entries()) {
      await driver.findElement(By.css('body')).sendKeys(Key.chord(Key.CONTROL, 'k'));
      const field = await driver.wait(until.elementLocated(By.css(SEARCH_FIELD)), 5_000);
      await driver.wait(async () => driver.executeScript('return document.activeElement === arguments[0]', field), 2_000);
      await field.sendKeys(query);
      await driver.wait(async () => (await driver.executeScript('return window.__painted')) > 0, 10_000, `no results for ${query}`);
      const ms = await driver.executeScript('return window.__painted - window.__lastKey') - DELAY_MS;
      // The first round warms the instance's page cache and the webview's code paths.
      if (round >= QUERIES.length) figures.push(ms);
      await field.sendKeys(Key.ESCAPE);
      await driver.wait(async () => (await driver.findElements(By.css(SEARCH_FIELD))).length === 0, 5_000);
    }
    console.log(
      `keystroke to results painted, beyond the ${DELAY_MS} ms delay, ${figures.length} queries: ` +
        `median ${percentile(figures, 0.5).toFixed(1)} ms, p95 ${percentile(figures, 0.95).toFixed(1)} ms, max ${Math.max(...figures).toFixed(1)} ms`,
    );
  } finally {
    await driver.quit().catch(() => {});
  }
} finally {
  await group.stopAll();
}
