// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the
// real dev instance as Camille. Creates a channel with Julien from the rail's plus menu and
// sees it open while Julien's own connection receives it live; sees the server's refusal
// of an over-long name with the name kept; starts a direct conversation with an agent from
// the top bar's agents dialog and gets its reply; starts one with a person from "Annuaire"
// with the keyboard; opens the dialogs from the sidebar's section menus and the direct
// messages "+" and closes them with "Annuler", × and a press outside.
//   node tests/e2e/create/create.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import {
  assert,
  adminClient,
  openHostSession,
  processGroup,
  reporter,
  runSuite,
  saveScreenshot,
  signIn,
  startDevInstance,
  startWebDriver,
  waitFor,
} from '../lib/harness.mjs';
import { accessTokenFor, consentDesktop } from './consent.mjs';
import { connectLive } from './liveClient.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const ADMIN_SECRET = 'e2e-create-admin';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-create-'));
const group = processGroup();
const { log, check } = reporter('e2e-create');

const DIALOG = '[role="dialog"]';
const HEADER_NAME = `return document.querySelector('header h2')?.textContent ?? null;`;
const ADDRESS = `return window.location.hash;`;
const COMPOSER_FIELD = '[data-composer] [contenteditable="true"]';

/** Sets a React-controlled input's value as typing would. */
const TYPE_INTO = `
  const [field, text] = arguments;
  field.focus();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));`;

/** The button (or menu entry) inside `scopeCss` whose text is exactly `text`. */
function buttonIn(scopeCss, text) {
  return By.xpath(`${scopeCss === DIALOG ? '//*[@role="dialog"]' : '//*'}//button[normalize-space()="${text}"]`);
}

async function click(driver, locator, what) {
  const element = await driver.wait(until.elementLocated(locator), 10_000, `no ${what}`);
  await driver.wait(until.elementIsEnabled(element), 10_000, `${what} stays disabled`);
  // Rows of a list scrolled inside a dialog are clicked where the user would see them.
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", element);
  await element.click();
}

/** The channel the address moves to from `before`. */
async function openedChannelId(driver, before) {
  const hash = await driver.wait(async () => {
    const h = await driver.executeScript(ADDRESS);
    return h !== before && /^#\/channels\/[0-9a-f-]+$/.test(h) ? h : null;
  }, 15_000, 'no channel opened');
  return hash.slice('#/channels/'.length);
}

async function main() {
  const env = consentDesktop(work, 'Camille', join(work, 'browser.log'));
  const devUrl = await startDevInstance(
    group,
    devInstanceBinary,
    ['--data', join(work, 'instance.sqlite'), '--seed', 'demo', '--admin-secret', ADMIN_SECRET],
    env,
  );
  const admin = adminClient(devUrl, ADMIN_SECRET);
  const { users } = await admin('GET', '/admin/users');
  const user = (name) => users.find((u) => u.username === name);
  const [camille, julien, thomas] = [user('camille'), user('julien'), user('thomas')];
  const aria = users.find((u) => u.displayName?.startsWith('Aria'));
  assert(camille && julien && thomas && aria, 'demo people or agent missing');

  // Julien, signed in elsewhere: his own real-time connection.
  const julienLive = await connectLive(devUrl, await accessTokenFor(devUrl, 'Julien'));

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);

    let channelId;
    await check('creates a channel with Julien from the plus menu; it opens, and reaches Julien live', async () => {
      await click(driver, By.css('[data-testid="navigation-rail"] button[aria-label="Créer"]'), 'rail "+"');
      await click(driver, By.xpath('//*[@data-testid="plus-menu"]//button[normalize-space()="Créer un canal"]'), 'menu entry');
      const name = await driver.wait(until.elementLocated(By.id('new-channel-name')), 5_000);
      await name.sendKeys('Équipe Lancement 2027');
      const preview = await driver.findElement(By.css('[data-testid="channel-name-preview"]')).getText();
      assert(preview === '#quipe-lancement-2027', `preview ${preview}`);
      await driver.findElement(By.css(`${DIALOG} input[aria-label="Rechercher une personne…"]`)).sendKeys('Julien');
      await click(driver, By.xpath('//*[@data-testid="member-results"]//button[contains(., "Julien")]'), 'Julien in the results');
      await driver.wait(until.elementLocated(By.css(`${DIALOG} [data-chip="${julien.id}"]`)), 5_000, 'no pill for Julien');
      await saveScreenshot(driver, 'new-channel');
      const before = await driver.executeScript(ADDRESS);
      const started = Date.now();
      await click(driver, buttonIn(DIALOG, 'Créer'), 'create button');
      channelId = await openedChannelId(driver, before);
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'Équipe Lancement 2027', 15_000, 'the header never showed the channel');
      assert((await driver.findElements(By.css(DIALOG))).length === 0, 'the dialog stayed open');
      const stored = (await admin('GET', '/admin/channels')).channels.find((c) => c.id === channelId);
      assert(stored?.name === 'Équipe Lancement 2027' && stored.channelType === 'public', `stored ${JSON.stringify(stored)}`);
      const seen = await waitFor(
        () => julienLive.events.find((e) => e.type === 'channel_added' && e.channel?.id === channelId),
        { timeout: 10_000, what: 'the new channel on Julien’s connection' },
      );
      log(`Julien received the channel ${Date.now() - started} ms after "Créer" (named ${seen.channel.name})`);
      const { unreadCounts } = await admin('GET', `/admin/users/${julien.id}/unread`);
      assert(Object.hasOwn(unreadCounts, channelId), 'Julien is not a member');
      const listed = await driver.executeScript(`return !!document.querySelector('a[href$="/channels/${channelId}"]')`);
      assert(listed, 'the sidebar does not list the new channel');
    });

    await check('an over-long name shows the server’s message and keeps what was typed', async () => {
      await click(driver, By.css('[data-testid="navigation-rail"] button[aria-label="Créer"]'), 'rail "+"');
      await click(driver, By.xpath('//*[@data-testid="plus-menu"]//button[normalize-space()="Créer un canal"]'), 'menu entry');
      const longName = 'n'.repeat(81);
      const name = await driver.wait(until.elementLocated(By.id('new-channel-name')), 5_000);
      // Typed by the page (81 key presses through the driver take seconds); one real key after.
      await driver.executeScript(TYPE_INTO, name, longName.slice(0, -1));
      await name.sendKeys(longName.slice(-1));
      await click(driver, buttonIn(DIALOG, 'Créer'), 'create button');
      const alert = await driver.wait(until.elementLocated(By.css(`${DIALOG} [role="alert"]`)), 10_000, 'no error shown');
      const text = await alert.getText();
      assert(text === 'Le nom ne doit pas dépasser 80 caractères', `error text ${text}`);
      assert((await name.getAttribute('value')) === longName, 'the name was lost');
      await saveScreenshot(driver, 'refused');
      await click(driver, buttonIn(DIALOG, 'Annuler'), 'cancel');
      await driver.wait(async () => (await driver.findElements(By.css(DIALOG))).length === 0, 5_000, 'the dialog stayed open');
    });

    await check('starts a conversation with an agent from "Agents IA" and gets its reply', async () => {
      const before = await driver.executeScript(ADDRESS);
      await click(driver, By.css('button[aria-label="Agents IA"]'), 'agents button');
      await driver.wait(until.elementLocated(By.css(`[data-agent-id="${aria.id}"]`)), 10_000, 'no card for Aria');
      await saveScreenshot(driver, 'agents');
      await click(
        driver,
        By.xpath(`//*[@data-agent-id="${aria.id}"]//button[normalize-space()="Démarrer une conversation"]`),
        'Aria’s start button',
      );
      const directId = await openedChannelId(driver, before);
      const field = await driver.wait(until.elementLocated(By.css(COMPOSER_FIELD)), 15_000, 'no composer');
      await driver.executeScript('arguments[0].focus()', field);
      await field.sendKeys('Bonjour, peux-tu résumer le projet ?');
      const sent = Date.now();
      await field.sendKeys(Key.ENTER);
      // The conversation may hold earlier answers: the reply is the agent's message after ours.
      const reply = await waitFor(
        async () => {
          const { messages } = await admin('GET', `/admin/channels/${directId}/messages`);
          const ours = messages.findIndex((m) => m.senderId === camille.id && m.content.includes('résumer le projet'));
          return ours >= 0 && messages.slice(ours + 1).find((m) => m.senderId === aria.id);
        },
        { timeout: 15_000, what: 'the agent’s reply on the server' },
      );
      await driver.wait(until.elementLocated(By.css(`[data-message-id="${reply.id}"]`)), 10_000, 'the reply is not drawn');
      log(`the agent's reply was drawn ${Date.now() - sent} ms after sending (${reply.messageType})`);
      await saveScreenshot(driver, 'agent-reply');
    });

    await check('"Annuaire" starts a direct conversation with a person chosen with Enter', async () => {
      await driver.executeScript(`window.location.hash = '#/'`);
      await click(driver, By.xpath('//button[normalize-space()="Annuaire"]'), '"Annuaire"');
      const search = await driver.wait(until.elementLocated(By.css(`${DIALOG} input[aria-label="Rechercher un utilisateur..."]`)), 5_000);
      await search.sendKeys('Thomas');
      await driver.wait(until.elementLocated(By.xpath('//*[@data-testid="people-results"]//button[contains(., "Thomas")]')), 10_000, 'no Thomas');
      await search.sendKeys(Key.ENTER);
      await driver.wait(until.elementLocated(By.css(`${DIALOG} [data-chip="${thomas.id}"]`)), 5_000, 'Enter chose nobody');
      assert((await driver.findElements(By.css(DIALOG))).length === 1, 'Enter started the conversation');
      const before = await driver.executeScript(ADDRESS);
      await click(driver, buttonIn(DIALOG, 'Démarrer'), 'start button');
      const directId = await openedChannelId(driver, before);
      const { unreadCounts } = await admin('GET', `/admin/users/${thomas.id}/unread`);
      assert(Object.hasOwn(unreadCounts, directId), 'Thomas is not in the conversation');
    });

    await check('the sidebar\'s section menus and the direct messages "+" open their dialogs, which close', async () => {
      await driver.executeScript(`window.location.hash = '#/'`);
      const titleIs = async (title) =>
        driver.wait(until.elementLocated(By.xpath(`//*[@role="dialog"][@aria-label="${title}"]`)), 5_000, `no dialog "${title}"`);
      const closed = () => driver.wait(async () => (await driver.findElements(By.css(DIALOG))).length === 0, 5_000, 'the dialog stayed open');
      for (const [section, entry, close] of [
        ['channels', 'Créer un canal', 'Annuler'],
        ['projects', 'Nouveau projet', 'Fermer'],
      ]) {
        // The menu button only shows under the pointer, which the driver's window under Xvfb
        // does not give it: pressed from the page.
        await driver.executeScript(`document.querySelector('[data-section="${section}"] [aria-haspopup="menu"]').click()`);
        await click(driver, By.xpath(`//*[@data-section="${section}"]//*[@role="menuitem"][normalize-space()="${entry}"]`), entry);
        await titleIs(entry);
        await click(driver, By.xpath(`//*[@role="dialog"]//button[normalize-space()="${close}" or @aria-label="${close}"]`), close);
        await closed();
      }
      await click(driver, By.css('[data-testid="navigation-rail"] button[title="Messages directs"]'), 'rail section');
      await click(driver, By.css('button[aria-label="Nouveau message"]'), 'direct messages "+"');
      await titleIs('Nouveau message');
      // A press on the dark layer outside the box closes it.
      const layer = await driver.findElement(By.css('[data-testid="create-dialog-layer"]'));
      const { width } = await layer.getRect();
      await driver.actions().move({ origin: layer, x: -Math.floor(width / 2) + 20, y: 0 }).press().release().perform();
      await closed();
    });
  } finally {
    julienLive.close();
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
