// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the
// real dev instance; opens a channel and sends, edits, deletes, reacts and pins, with
// another user's message arriving live and a refused send offering retry and discard.
//   node tests/e2e/conversation/conversation.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import {
  START_URL,
  adminClient,
  assert,
  fakeBrowserDesktop,
  openHostSession,
  processGroup,
  reporter,
  runSuite,
  saveScreenshot,
  startDevInstance,
  startWebDriver,
  waitFor,
} from '../lib/harness.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const ADMIN_SECRET = 'e2e-conversation-admin';
// The instance refuses message texts longer than this many bytes.
const TOO_LONG = 40_001;

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-conversation-'));
const browserLog = join(work, 'browser.log');
const group = processGroup();
const { log, check } = reporter('e2e-conversation');

// ---- page scripts (run inside the webview) ----

/**
 * Puts text into an editable field, plain text area or rich editor alike, and focuses it.
 * Also starts noting the identifier under which a row holding that text first appears.
 */
const FILL = `
  const [field, text] = arguments;
  window.__firstRowId = null;
  const probe = text.slice(0, 60);
  const observer = new MutationObserver(() => {
    if (window.__firstRowId) return;
    const row = [...document.querySelectorAll('[data-message-id]')].find((r) => r.textContent.includes(probe));
    if (row) {
      window.__firstRowId = row.getAttribute('data-message-id');
      observer.disconnect();
    }
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  field.focus();
  if (field instanceof HTMLTextAreaElement) {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  } else {
    document.execCommand('selectAll', false);
    document.execCommand('insertText', false, text);
  }`;

const COMPOSER_FIELD = '[data-composer] textarea, [data-composer] [contenteditable="true"]';
const EDITOR_FIELD = 'textarea[aria-label="Modifier le message"], [data-inline-editor] [contenteditable="true"]';

/** Fills a field and presses Enter in it; answers the identifier of the first drawn row. */
async function fillAndEnter(driver, css, text) {
  const field = await driver.wait(until.elementLocated(By.css(css)), 5_000);
  await driver.executeScript(FILL, field, text);
  await field.sendKeys(Key.ENTER);
  await driver.wait(() => driver.executeScript('return window.__firstRowId'), 5_000, 'no row appeared for the text');
  return driver.executeScript('return window.__firstRowId');
}

const HOVER = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  row.scrollIntoView({ block: 'center' });
  row.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));`;

const CLICK_TITLE = `
  const [id, title] = arguments;
  const row = document.querySelector('[data-message-id="' + id + '"]');
  const button = row && row.querySelector('[title="' + title + '"]');
  if (!button) return false;
  button.click();
  return true;`;

const ROW_TEXT = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  return row ? row.textContent : null;`;

const ROW_IDS = `return [...document.querySelectorAll('[data-message-id]')].map((r) => r.getAttribute('data-message-id'));`;

const CLICK_IN_ROW = `
  const [id, text] = arguments;
  const row = document.querySelector('[data-message-id="' + id + '"]');
  const button = [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
  if (!button) return false;
  button.click();
  return true;`;

/** Hovers a row, then clicks its toolbar button with the given title once drawn. */
async function toolbar(driver, id, title) {
  await driver.executeScript(HOVER, id);
  try {
    await driver.wait(() => driver.executeScript(CLICK_TITLE, id, title), 5_000);
    return true;
  } catch {
    return false;
  }
}

async function main() {
  const env = fakeBrowserDesktop(work, browserLog);
  const devUrl = await startDevInstance(
    group,
    devInstanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', 'demo', '--auto-approve=camille', '--admin-secret', ADMIN_SECRET],
    env,
  );
  const admin = adminClient(devUrl, ADMIN_SECRET);
  const { users } = await admin('GET', '/admin/users');
  const julien = users.find((u) => u.username === 'julien');
  const { channels } = await admin('GET', '/admin/channels');
  const general = channels.find((c) => c.name === 'général');
  const serverMessages = async () => (await admin('GET', `/admin/channels/${general.id}/messages`)).messages;
  // Thread replies are filed under their root, not drawn in the channel's list.
  await admin('POST', '/admin/messages', { channel_id: general.id, user_id: julien.id, content: 'Pas encore lu' });
  const total = (await serverMessages()).filter((m) => !m.parentId).length;
  const camille = users.find((u) => u.username === 'camille');
  const unreadInGeneral = async () => (await admin('GET', `/admin/users/${camille.id}/unread`)).unreadCounts[general.id];
  assert((await unreadInGeneral()) > 0, 'nothing unread before opening');
  assert(total > 50, `the demo channel holds only ${total} messages`);

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await driver.get(START_URL);
    const signIn = await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 20_000);
    await signIn.click();
    await driver.wait(
      until.elementLocated(By.css('[data-testid="app-frame"]')),
      30_000,
      'no application frame after sign-in (does the start-up module import ui/conversation/frame/register?)',
    );
    const rowCount = async () => (await driver.executeScript(ROW_IDS)).length;

    await check('opens a channel on its latest page', async () => {
      await driver.executeScript(`window.location.hash = '#/channels/${general.id}'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="général"]')), 15_000);
      await driver.wait(async () => (await rowCount()) >= 50, 15_000, 'the first page never drew');
      const title = await driver.getTitle();
      assert(title === '# général — Velnix', `window title ${title}`);
      // Seen at the end of the list with the window focused: reported as read.
      await waitFor(async () => (await unreadInGeneral()) === 0, { timeout: 10_000, what: 'the channel to be marked read' });
      await saveScreenshot(driver, 'channel');
    });

    await check('loads the older pages back to the start of the channel', async () => {
      const loadMore = await driver.findElements(By.xpath('//button[normalize-space()="Charger les messages précédents"]'));
      if (loadMore.length > 0) await driver.executeScript('arguments[0].click()', loadMore[0]);
      await driver.wait(until.elementLocated(By.xpath('//*[normalize-space()="Début du canal"]')), 15_000);
      const drawn = await rowCount();
      assert(drawn === total, `drew ${drawn} of ${total} messages`);
    });

    let ownId = '';
    await check('sends: shown at once as pending, then confirmed by the server', async () => {
      const text = `Message de bout en bout ${Date.now()}`;
      const firstId = await fillAndEnter(driver, COMPOSER_FIELD, text);
      assert(firstId?.startsWith('temp-'), `the first drawn copy is ${firstId}`);
      await driver.wait(async () => {
        const ids = await driver.executeScript(ROW_IDS);
        const texts = await Promise.all(ids.slice(-3).map((id) => driver.executeScript(ROW_TEXT, id)));
        const at = texts.findIndex((t) => t?.includes(text));
        if (at < 0) return false;
        const id = ids.slice(-3)[at];
        if (id.startsWith('temp-')) return false;
        ownId = id;
        return true;
      }, 15_000, 'the sent message was never confirmed');
      const stored = (await serverMessages()).filter((m) => m.content === text);
      assert(stored.length === 1 && stored[0].id === ownId, `the server holds ${stored.length} copies`);
      const drawnCopies = (await driver.executeScript(ROW_IDS)).length;
      assert(drawnCopies === total + 1, `drew ${drawnCopies} rows after one send to ${total}`);
    });

    let liveId = '';
    await check("another user's message arrives live", async () => {
      const live = await admin('POST', '/admin/messages', { channel_id: general.id, user_id: julien.id, content: 'Arrivé en direct' });
      liveId = live.id;
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, liveId))?.includes('Arrivé en direct'), 15_000, 'the live message never showed');
    });

    await check('edits the own message in place', async () => {
      assert(await toolbar(driver, ownId, 'Edit'), 'no Edit button on the own message');
      const field = await driver.wait(until.elementLocated(By.css(EDITOR_FIELD)), 5_000);
      await driver.executeScript(FILL, field, 'Texte modifié');
      await field.sendKeys(Key.ENTER);
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, ownId))?.includes('Texte modifié'), 5_000);
      assert((await driver.executeScript(ROW_TEXT, ownId)).includes('modifié)'), 'no edited marker');
      await waitFor(async () => (await serverMessages()).find((m) => m.id === ownId)?.content === 'Texte modifié', { what: 'the edit on the server' });
    });

    await check("reacts to the live message and sees the reaction come back", async () => {
      assert(await toolbar(driver, liveId, 'React'), 'no React button');
      const thumbs = await driver.wait(until.elementLocated(By.css('button[title="thumbs up"]')), 5_000);
      await thumbs.click();
      await driver.wait(async () => /👍\s*1/.test((await driver.executeScript(ROW_TEXT, liveId)) ?? ''), 10_000, 'the reaction never showed');
      const reactions = (await serverMessages()).find((m) => m.id === liveId).reactions;
      assert(reactions.some((r) => r.emoji === '👍' && r.count === 1), `server reactions ${JSON.stringify(reactions)}`);
      // Clicking the chip again takes the reaction back.
      await driver.executeScript(CLICK_IN_ROW, liveId, '👍 1');
      await driver.wait(async () => !/👍\s*1/.test((await driver.executeScript(ROW_TEXT, liveId)) ?? ''), 10_000, 'the reaction stayed');
    });

    await check('pins the live message', async () => {
      assert(await toolbar(driver, liveId, 'Épingler le message'), 'no pin button');
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, liveId))?.includes('a épinglé un message'), 5_000);
      await waitFor(async () => (await serverMessages()).find((m) => m.id === liveId)?.pinned === true, { what: 'the pin on the server' });
      await saveScreenshot(driver, 'after-pin');
    });

    await check('deletes the own message: it turns into the deletion notice', async () => {
      assert(await toolbar(driver, ownId, 'Delete'), 'no Delete button');
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, ownId))?.includes('Ce message a été supprimé.'), 5_000);
      await waitFor(
        async () => {
          const m = (await serverMessages()).find((x) => x.id === ownId);
          return !m || Boolean(m.deletedAt);
        },
        { what: 'the deletion on the server' },
      );
    });

    await check('a refused send offers retry and discard', async () => {
      const before = (await serverMessages()).length;
      const text = 'x'.repeat(TOO_LONG);
      const tempId = await fillAndEnter(driver, COMPOSER_FIELD, text);
      assert(tempId?.startsWith('temp-'), `the refused send drew ${tempId}`);
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, tempId))?.includes("Échec de l'envoi"), 15_000, 'never marked failed');
      await saveScreenshot(driver, 'failed-send');
      assert(await driver.executeScript(CLICK_IN_ROW, tempId, 'Réessayer'), 'no retry button');
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, tempId))?.includes("Échec de l'envoi"), 15_000, 'the retry did not end failed');
      assert(await driver.executeScript(CLICK_IN_ROW, tempId, 'Supprimer'), 'no discard button');
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, tempId)) === null, 5_000, 'the failed copy stayed');
      assert((await serverMessages()).length === before, 'the refused message reached the server');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
