// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the
// real dev instance; search with Control-K and the keyboard, the activity feed, the unread
// page and the drafts page with the sidebar's draft mark.
//   node tests/e2e/search/search.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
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
const ADMIN_SECRET = 'e2e-search-admin';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-search-'));
const browserLog = join(work, 'browser.log');
const group = processGroup();
const { log, check } = reporter('e2e-search');

const SEARCH_FIELD = 'input[placeholder="Rechercher des messages, fichiers, personnes..."]';
const COMPOSER_FIELD = '[data-composer] textarea, [data-composer] [contenteditable="true"]';

const HEADER_NAME = `return document.querySelector('header h2')?.textContent?.trim() ?? null;`;
const SEARCH_ROWS = `return [...document.querySelectorAll('[data-search-row]')].map((r) => r.getAttribute('data-search-row') + ':' + r.textContent);`;
const SELECTED_ROW = `return document.querySelector('[data-search-row][aria-selected="true"]')?.textContent ?? null;`;
const TEXT = `return document.body.innerText;`;
const UNREAD_ROW = `return document.querySelector('[data-unread-row="' + arguments[0] + '"]')?.textContent ?? null;`;
const DRAFT_ROW = `return document.querySelector('[data-draft-row="' + arguments[0] + '"]')?.textContent ?? null;`;
/** The sidebar row of a channel and whether it carries the draft mark. */
const SIDEBAR_DRAFT_MARK = `
  const row = [...document.querySelectorAll('a[href]')].find((a) => a.getAttribute('href').endsWith('/channels/' + arguments[0]));
  return row ? [...row.querySelectorAll('span')].some((s) => s.textContent === 'Brouillon') : null;`;

const FILL = `
  const [field, text] = arguments;
  field.focus();
  if (field instanceof HTMLTextAreaElement) {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  } else {
    document.execCommand('selectAll', false);
    document.execCommand('insertText', false, text);
  }`;

async function main() {
  const env = fakeBrowserDesktop(work, browserLog);
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
  const { users } = await admin('GET', '/admin/users');
  const user = (name) => users.find((u) => u.username === name);
  const [camille, julien] = [user('camille'), user('julien')];
  const newChannel = (name) => admin('POST', '/admin/channels', { name, creator_id: julien.id, channel_type: 'public', member_ids: [camille.id] });
  const girafes = await newChannel('girafes');
  const savane = await newChannel('savane');
  const found = await admin('POST', '/admin/messages', { channel_id: savane.id, user_id: julien.id, content: 'Les girafes arrivent jeudi' });
  const unreadOf = async (channelId) => (await admin('GET', `/admin/users/${camille.id}/unread`)).unreadCounts[channelId] ?? 0;

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);
    await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) !== null, 15_000, 'no channel opened after sign-in');

    await check('Control-K, typing, Arrow Down and Enter open the channel of the message found', async () => {
      await driver.findElement(By.css('body')).sendKeys(Key.chord(Key.CONTROL, 'k'));
      const field = await driver.wait(until.elementLocated(By.css(SEARCH_FIELD)), 5_000, 'Control-K opened no search dialog');
      await driver.wait(async () => driver.executeScript('return document.activeElement === arguments[0]', field), 2_000, 'the field never took the focus');
      await field.sendKeys('girafes');
      await driver.wait(async () => (await driver.executeScript(SEARCH_ROWS)).length === 2, 10_000, 'the channel and the message were not both found');
      const rows = await driver.executeScript(SEARCH_ROWS);
      assert(rows[0] === 'channel:girafes' && rows[1].startsWith('message:Les girafes arrivent jeudi'), `rows ${JSON.stringify(rows)}`);
      assert(rows[1].includes(`· #savane`), `message row ${rows[1]}`);
      await saveScreenshot(driver, 'search-dialog');
      await field.sendKeys(Key.ARROW_DOWN);
      const selected = await driver.executeScript(SELECTED_ROW);
      assert(selected?.startsWith('Les girafes'), `selected ${selected}`);
      await field.sendKeys(Key.ENTER);
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'savane', 10_000, 'the message’s channel did not open');
      assert((await driver.findElements(By.css(SEARCH_FIELD))).length === 0, 'the dialog stayed open');
      const recent = await driver.executeScript(`return localStorage.getItem('velnix_recent_searches')`);
      assert(recent === '["girafes"]', `recent searches ${recent}`);
      assert(found.id, 'the searched message has no id');
    });

    await check('the activity feed shows a mention posted by another user', async () => {
      await admin('POST', '/admin/messages', {
        channel_id: girafes.id,
        user_id: julien.id,
        content: `@[${camille.displayName}](${camille.id}) peux-tu compter les girafes ?`,
      });
      await driver.findElement(By.css('button[title="Activité"]')).click();
      await driver.wait(async () => (await driver.executeScript(TEXT)).includes('peux-tu compter les girafes'), 10_000, 'the mention never showed');
      const text = await driver.executeScript(TEXT);
      assert(text.includes(`${julien.displayName} vous a mentionné · girafes`), 'no mention line');
      assert(/AUJOURD'HUI/i.test(text), 'no day heading');
      await saveScreenshot(driver, 'activity');
      await driver.findElement(By.xpath('//button[contains(., "peux-tu compter les girafes")]')).click();
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'girafes', 10_000, 'the activity row did not open its channel');
      await driver.findElement(By.css('button[title="Accueil"]')).click();
    });

    await check('the unread page lists a channel that received messages and drops it once read', async () => {
      await driver.executeScript(`window.location.hash = '#/unread'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="Messages non lus"]')), 5_000);
      await admin('POST', '/admin/messages', { channel_id: savane.id, user_id: julien.id, content: 'Trois nouvelles girafes' });
      await admin('POST', '/admin/messages', { channel_id: savane.id, user_id: julien.id, content: 'Et un zèbre' });
      await driver.wait(async () => (await driver.executeScript(UNREAD_ROW, savane.id))?.includes('Et un zèbre'), 10_000, 'the channel never joined the unread page');
      const row = await driver.executeScript(UNREAD_ROW, savane.id);
      assert(row.includes('savane') && row.includes('2'), `unread row ${row}`);
      await saveScreenshot(driver, 'unread');
      await driver.findElement(By.css(`[data-unread-row="${savane.id}"]`)).click();
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'savane', 10_000, 'the unread row did not open its channel');
      await waitFor(async () => (await unreadOf(savane.id)) === 0, { timeout: 10_000, what: 'the channel to be read on the server' });
      await driver.executeScript(`window.location.hash = '#/unread'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="Messages non lus"]')), 5_000);
      await driver.wait(async () => (await driver.executeScript(UNREAD_ROW, savane.id)) === null, 5_000, 'the read channel stayed on the unread page');
    });

    await check('a draft shows on the drafts page; deleting it there removes the sidebar mark', async () => {
      await driver.executeScript(`window.location.hash = '#/channels/${girafes.id}'`);
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'girafes', 10_000);
      const composer = await driver.wait(until.elementLocated(By.css(COMPOSER_FIELD)), 5_000);
      await driver.executeScript(FILL, composer, 'Brouillon sur les **girafes**');
      const key = `velnix_draft_${girafes.id}`;
      await waitFor(async () => (await driver.executeScript(`return localStorage.getItem(arguments[0])`, key)) !== null, { what: 'the draft to be stored' });
      await driver.executeScript(`window.location.hash = '#/drafts'`);
      await driver.wait(async () => (await driver.executeScript(DRAFT_ROW, key))?.includes('Brouillon sur les girafes'), 10_000, 'the draft is not on the drafts page');
      assert((await driver.executeScript(SIDEBAR_DRAFT_MARK, girafes.id)) === true, 'no draft mark in the sidebar');
      await saveScreenshot(driver, 'drafts');
      const row = await driver.findElement(By.css(`[data-draft-row="${key}"]`));
      await driver.actions().move({ origin: row }).perform();
      const trash = await driver.findElement(By.css('button[aria-label="Supprimer le brouillon"]'));
      await driver.wait(until.elementIsVisible(trash), 5_000, 'the trash button did not show on hover');
      await trash.click();
      await driver.wait(async () => (await driver.executeScript(DRAFT_ROW, key)) === null, 5_000, 'the draft row stayed');
      assert((await driver.executeScript(SIDEBAR_DRAFT_MARK, girafes.id)) === false, 'the sidebar kept the draft mark');
      assert((await driver.executeScript(`return localStorage.getItem(arguments[0])`, key)) === null, 'the draft stayed in storage');
      assert((await driver.getCurrentUrl()).endsWith('#/drafts'), `deleting navigated to ${await driver.getCurrentUrl()}`);
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
