// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the
// real dev instance as a channel owner; renames a channel from its details, follows members
// joining and leaving in the members panel, adds and removes members from the details, opens an attachment tile in the preview and
// closes it with Escape, and finds a message pinned from the list in the pins panel.
//   node tests/e2e/admin/admin.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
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
const ADMIN_SECRET = 'e2e-admin-admin';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-admin-'));
const group = processGroup();
const { log, check } = reporter('e2e-admin');

// ---- page scripts (run inside the webview) ----

/** Sets a React-controlled input's value as typing would. */
const TYPE_INTO = `
  const [field, text] = arguments;
  field.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));`;

/** Clicks the first button (or link) inside `scope` whose text or label is exactly `text`. */
const CLICK_TEXT = `
  const [scopeCss, text] = arguments;
  // Every element the selector names (the top bar and the channel header are both headers).
  const scopes = scopeCss ? [...document.querySelectorAll(scopeCss)] : [document];
  // Named by its text, its accessible name or its tooltip (a counted button speaks its count).
  const hit = scopes.flatMap((scope) => [...scope.querySelectorAll('button, a, [role="tab"]')]).find(
    (b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text || b.getAttribute('title') === text,
  );
  if (!hit) return false;
  hit.click();
  return true;`;

const TEXT_OF = `const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`;

const HEADER_NAME = `return document.querySelector('header h2')?.textContent ?? null;`;

/** Names drawn in the members panel. */
const PANEL_NAMES = `
  return [...document.querySelectorAll('[data-testid="members-panel"] li')].map((li) => li.textContent.trim());`;

const HOVER_ROW = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  row.scrollIntoView({ block: 'center' });
  row.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));`;

const CLICK_ROW_TITLE = `
  const [id, title] = arguments;
  const button = document.querySelector('[data-message-id="' + id + '"] [title="' + title + '"]');
  if (!button) return false;
  button.click();
  return true;`;

async function clickText(driver, scopeCss, text, what) {
  await driver.wait(() => driver.executeScript(CLICK_TEXT, scopeCss, text), 10_000, `no "${text}" to click (${what})`);
}

async function main() {
  const env = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
  const { users } = await admin('GET', '/admin/users');
  const user = (name) => users.find((u) => u.username === name);
  const [camille, julien, thomas] = [user('camille'), user('julien'), user('thomas')];
  const room = await admin('POST', '/admin/channels', {
    name: 'salle-admin',
    creator_id: camille.id,
    channel_type: 'public',
    member_ids: [julien.id],
  });
  const pinned = await admin('POST', '/admin/messages', { channel_id: room.id, user_id: julien.id, content: 'À épingler pour tous' });
  const { channels } = await admin('GET', '/admin/channels');
  const general = channels.find((c) => c.name === 'général');

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);

    await driver.executeScript(`window.location.hash = '#/channels/${room.id}'`);
    await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'salle-admin', 15_000, 'the channel never opened');

    await check('renames the channel from its details; the header follows', async () => {
      await clickText(driver, 'header', 'Paramètres du canal', 'header');
      await driver.wait(until.elementLocated(By.css('[role="dialog"]')), 5_000);
      await clickText(driver, '[role="dialog"] [data-field="Nom du canal"]', 'Modifier', 'About tab');
      const field = await driver.wait(until.elementLocated(By.css('[role="dialog"] input[aria-label="Nom du canal"]')), 5_000);
      await driver.executeScript(TYPE_INTO, field, 'salle-renommée');
      await clickText(driver, '[role="dialog"]', 'Enregistrer', 'name field');
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'salle-renommée', 10_000, 'the header kept the old name');
      const stored = (await admin('GET', '/admin/channels')).channels.find((c) => c.id === room.id);
      assert(stored.name === 'salle-renommée', `the server holds the name ${stored.name}`);
      const title = await driver.executeScript(TEXT_OF, '[role="dialog"] h2');
      assert(title === '# salle-renommée', `dialog title ${title}`);
      await saveScreenshot(driver, 'details-renamed');
      await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
      await driver.wait(async () => (await driver.findElements(By.css('[role="dialog"]'))).length === 0, 5_000, 'the dialog stayed open');
    });

    await check('the members panel follows members joining and leaving through live events', async () => {
      await clickText(driver, 'header', 'Membres', 'header');
      await driver.wait(async () => (await driver.executeScript(PANEL_NAMES)).length === 2, 10_000, 'the panel never listed the two members');
      await admin('POST', '/admin/memberships', { channel_id: room.id, user_id: thomas.id });
      await driver.wait(
        async () => (await driver.executeScript(PANEL_NAMES)).some((n) => n.includes('Thomas')),
        10_000,
        'the panel never showed the member who joined',
      );
      const heading = await driver.executeScript(TEXT_OF, '[data-testid="members-panel"] h2');
      assert(heading === 'Membres (3)', `panel heading ${heading}`);
      await admin('DELETE', `/admin/memberships?channel_id=${room.id}&user_id=${thomas.id}`);
      await driver.wait(
        async () => !(await driver.executeScript(PANEL_NAMES)).some((n) => n.includes('Thomas')),
        10_000,
        'the member who left stayed in the panel',
      );
      await saveScreenshot(driver, 'members-panel');
    });

    await check('adds and removes members from the details; the server and the panel agree', async () => {
      await clickText(driver, 'header', 'Paramètres du canal', 'header');
      await clickText(driver, '[role="dialog"]', 'Membres 2', 'tabs');
      await clickText(driver, '[role="dialog"]', 'Ajouter des personnes', 'members tab');
      const search = await driver.wait(
        until.elementLocated(By.css('[role="dialog"] input[aria-label="Rechercher des personnes à ajouter..."]')),
        5_000,
      );
      await driver.executeScript(TYPE_INTO, search, 'Thomas');
      const result = await driver.wait(
        until.elementLocated(By.xpath('//*[@data-testid="actor-results"]//button[contains(., "Thomas")]')),
        10_000,
        'the search never found Thomas',
      );
      await result.click();
      await driver.wait(until.elementLocated(By.css(`[role="dialog"] [data-chip="${thomas.id}"]`)), 5_000, 'no chip');
      await clickText(driver, '[role="dialog"]', 'Ajouter', 'add view');
      await driver.wait(until.elementLocated(By.xpath('//*[@role="dialog"]//li[contains(., "Thomas")]')), 10_000, 'Thomas not listed');
      await waitFor(() => isMember(admin, thomas.id, room.id), { what: 'the addition on the server' });
      await driver.wait(
        async () => (await driver.executeScript(PANEL_NAMES)).some((n) => n.includes('Thomas')),
        10_000,
        'the panel never showed the added member',
      );

      const row = await driver.findElement(By.xpath('//*[@role="dialog"]//li[contains(., "Julien")]'));
      await driver.executeScript(`[...arguments[0].querySelectorAll('button')].find((b) => b.textContent === 'Supprimer').click()`, row);
      await driver.wait(until.stalenessOf(row), 10_000, 'the removed member stayed in the list');
      await waitFor(async () => !(await isMember(admin, julien.id, room.id)), { what: 'the removal on the server' });
      // The answer and the live count change both arrived: counted once.
      await driver.sleep(500);
      const tabText = await driver.executeScript(`return document.querySelector('[role="dialog"] [role="tab"][aria-selected="true"]').textContent`);
      assert(tabText === 'Membres 2', `members tab reads ${tabText}`);
      await saveScreenshot(driver, 'details-members');
      await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
      await driver.wait(
        async () => !(await driver.executeScript(PANEL_NAMES)).some((n) => n.includes('Julien')),
        10_000,
        'the panel kept the removed member',
      );
    });

    await check('the pins list shows a message pinned from the list', async () => {
      await driver.wait(until.elementLocated(By.css(`[data-message-id="${pinned.id}"]`)), 10_000, 'the message is not drawn');
      await driver.executeScript(HOVER_ROW, pinned.id);
      await driver.wait(() => driver.executeScript(CLICK_ROW_TITLE, pinned.id, 'Épingler le message'), 5_000, 'no pin button');
      await waitFor(async () => {
        const { messages } = await admin('GET', `/admin/channels/${room.id}/messages`);
        return messages.find((m) => m.id === pinned.id)?.pinned === true;
      }, { what: 'the pin on the server' });
      await clickText(driver, 'header', 'Messages épinglés', 'header');
      await driver.wait(
        async () => ((await driver.executeScript(TEXT_OF, '[data-testid="pins-list"]')) ?? '').includes('À épingler pour tous'),
        10_000,
        'the pins list does not show the pinned message',
      );
      await saveScreenshot(driver, 'pins');
    });

    await check('an attachment tile opens the preview; Escape closes it', async () => {
      await driver.executeScript(`window.location.hash = '#/channels/${general.id}'`);
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'général', 15_000, 'général never opened');
      const tile = await driver.wait(until.elementLocated(By.xpath('//*[@data-message-id]//button[.//span[text()="Logo Velnix.png"]]//img')), 15_000, 'no image tile');
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].closest('button').click();", tile);
      const preview = await driver.wait(until.elementLocated(By.css('[data-testid="attachment-preview"]')), 5_000, 'no preview');
      await saveScreenshot(driver, 'preview');
      const text = await driver.executeScript(TEXT_OF, '[data-testid="attachment-preview"]');
      assert(text.includes('Logo Velnix.png') && text.includes('Télécharger'), `preview text ${text}`);
      const overflow = await driver.executeScript('return document.body.style.overflow');
      assert(overflow === 'hidden', `the page behind scrolls (overflow ${overflow})`);
      const shown = await driver.executeScript(
        `const img = document.querySelector('[data-testid="attachment-preview"] img'); return img ? img.complete && img.naturalWidth > 0 : false;`,
      );
      assert(shown, 'the preview image did not load');
      await driver.findElement(By.css('body')).sendKeys(Key.ESCAPE);
      await driver.wait(until.stalenessOf(preview), 5_000, 'Escape left the preview open');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

/** Whether the user is still a member: the channels with unread counts are the user's own. */
async function isMember(admin, userId, channelId) {
  const { unreadCounts } = await admin('GET', `/admin/users/${userId}/unread`);
  return Object.hasOwn(unreadCounts, channelId);
}

await runSuite({ main, log, group, work });
