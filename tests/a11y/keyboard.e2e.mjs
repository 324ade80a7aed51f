// The keyboard alone, on the real UI in Debian's Chromium signed in to the real dev
// instance: F6 between the sidebar, the channel and the composer, a send, the document
// picker, an inline edit cancelled, another channel, a dialog opened and closed, Tab kept
// inside it, a deleted message whose toolbar vanishes, and what the live region says when
// others write. Where the focus is after each step is read from the page.
//   node tests/a11y/keyboard.e2e.mjs DIST_DIR DEV_INSTANCE_BINARY
import { assert, reporter, runSuite, waitFor } from '../e2e/lib/harness.mjs';
import { describeFocus, openWorld, suiteGroup, suiteWork } from './world.mjs';

const [distDir, devInstanceBinary] = process.argv.slice(2);
const work = suiteWork('velnix-a11y-keys-');
const group = suiteGroup();
const { log, check } = reporter('a11y-keys');

const header = (page) => page.locator('header h2').first().textContent().then((t) => t?.trim());
const liveText = (page) => page.locator('[data-testid="live-region"]').textContent().then((t) => t ?? '');

async function expectFocus(page, what, test) {
  let focus;
  await waitFor(
    async () => {
      focus = await describeFocus(page);
      return test(focus);
    },
    { timeout: 3_000, what: `${what} (focus is on ${JSON.stringify(focus)})` },
  ).catch((error) => {
    throw new Error(`${error.message}; focus: ${JSON.stringify(focus)}`);
  });
  return focus;
}

const inRegion = (name) => (focus) => focus.inside[0] === name;

/** After a channel is opened from its row: the focus is on that row, or in its composer (which takes it when created). */
async function expectOnOpened(page, name) {
  const focus = await expectFocus(page, `the row or the composer of ${name}`, (f) => f.inside[0] === 'sidebar' || f.composer);
  if (focus.inside[0] === 'sidebar') assert(focus.name.startsWith(name), `the focus moved to another row: ${JSON.stringify(focus)}`);
  const composerOf = await page.evaluate(() => document.activeElement.closest('[data-composer]')?.getAttribute('data-composer') ?? null);
  const shown = await page.evaluate(() => document.querySelector('[data-composer]')?.getAttribute('data-composer'));
  if (focus.composer) assert(composerOf === shown, 'the focus is in a composer that is not the one shown');
  return focus;
}

async function main() {
  const { page, admin } = await openWorld(group, work, distDir, devInstanceBinary, 'a11y-keys-secret');
  const { users } = await admin('GET', '/admin/users');
  const julien = users.find((u) => u.username === 'julien');
  const { channels } = await admin('GET', '/admin/channels');
  const first = await header(page);
  log(`signed in, first channel: ${first}`);
  // The editor's code arrives after the channel is drawn and the composer then takes the
  // focus if nothing holds it: the checks start once it is in.
  await page.locator('[data-composer] [contenteditable="true"]').first().waitFor({ timeout: 10_000 });

  await check('F6 from nowhere lands on the current channel of the sidebar, with a visible focus ring', async () => {
    await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await page.keyboard.press('F6');
    const focus = await expectFocus(page, 'the sidebar', inRegion('sidebar'));
    assert(focus.tag === 'a', `expected the channel row, got ${JSON.stringify(focus)}`);
    const current = await page.evaluate(() => document.activeElement.getAttribute('aria-current'));
    assert(current === 'page', 'F6 did not land on the current channel row');
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert(ring !== 'none', `no focus ring on the row (outline-style ${ring})`);
  });

  await check('from the sidebar, Tab and Enter open "général"', async () => {
    const presses = await sidebarKeys(page, 'général');
    await expectOnOpened(page, 'général');
    log(`  ${presses} presses of Tab`);
  });

  await check('F6 goes round: sidebar, then the message list, then the composer', async () => {
    for (let i = 0; i < 3 && (await describeFocus(page)).inside[0] !== 'sidebar'; i += 1) await page.keyboard.press('F6');
    await expectFocus(page, 'the sidebar', inRegion('sidebar'));
    await page.keyboard.press('F6');
    const list = await expectFocus(page, 'the message list', inRegion('channel'));
    assert(list.name === 'Messages', `F6 landed on ${JSON.stringify(list)} instead of the message list`);
    await page.keyboard.press('F6');
    await expectFocus(page, 'the composer', (f) => f.composer && f.inside[0] === 'composer');
  });

  const sent = `Envoyé au clavier ${Date.now()}`;
  await check('typing and Enter send; the composer keeps the focus and empties', async () => {
    await page.keyboard.type(sent);
    await page.keyboard.press('Enter');
    await page.locator('[data-message-id]', { hasText: sent }).first().waitFor({ timeout: 10_000 });
    await expectFocus(page, 'the composer after sending', (f) => f.composer);
    const left = await page.locator('[data-composer] [contenteditable="true"]').first().textContent();
    assert(!left?.includes(sent), 'the composer still holds the sent text');
  });

  await check('the document picker, opened with keys from the composer, keeps Tab inside; Escape gives the focus back to the attach button', async () => {
    const picker = page.locator('[data-document-picker]');
    await tabTo(page, 'Joindre un fichier');
    await page.keyboard.press('Enter');
    await expectFocus(page, 'the attach menu', (f) => f.role === 'menuitem');
    for (let i = 0; i < 3 && (await describeFocus(page)).name !== 'Choisir un document'; i += 1) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await picker.waitFor({ timeout: 5_000 });
    await expectFocus(page, 'the search field of the picker', (f) => f.tag === 'input' && f.dialog);
    for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await page.keyboard.press(key);
      const inside = await page.evaluate(() => Boolean(document.activeElement?.closest('[data-document-picker]')));
      assert(inside, `${key} left the open document picker: ${JSON.stringify(await describeFocus(page))}`);
    }
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached', timeout: 3_000 });
    await expectFocus(page, 'the attach button', (f) => f.name === 'Joindre un fichier');
  });

  await check("an inline edit cancelled with Escape gives the focus back to its message's Edit button, or to the composer it was started from", async () => {
    await page.keyboard.press('Shift+F6');
    await expectFocus(page, 'the message list', (f) => f.name === 'Messages');
    await page.keyboard.press('End');
    const row = page.locator('[data-message-id]:focus');
    assert((await row.textContent()).includes(sent), 'End did not reach the last (own) message');
    const rowId = await row.getAttribute('data-message-id');
    await tabTo(page, 'Modifier');
    await page.keyboard.press('Enter');
    const editor = page.getByRole('textbox', { name: 'Modifier le message' });
    await editor.waitFor({ timeout: 5_000 });
    await expectFocus(page, 'the inline editor', (f) => f.name === 'Modifier le message');
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached', timeout: 3_000 });
    await expectFocus(page, 'the Edit button again', (f) => f.name === 'Modifier');
    const inRow = await page.evaluate(() => document.activeElement.closest('[data-message-id]')?.getAttribute('data-message-id'));
    assert(inRow === rowId, `the focus is on the Edit button of another message (${inRow}, not ${rowId})`);

    await page.keyboard.press('F6');
    await expectFocus(page, 'the composer', (f) => f.composer);
    await page.keyboard.press('ArrowUp');
    await expectFocus(page, 'the inline editor of the last own message', (f) => f.name === 'Modifier le message');
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached', timeout: 3_000 });
    await expectFocus(page, 'the composer again', (f) => f.composer);
  });

  await check('Shift+F6 goes back through the channel to the sidebar', async () => {
    await page.keyboard.press('Shift+F6');
    await expectFocus(page, 'the channel', inRegion('channel'));
    await page.keyboard.press('Shift+F6');
    await expectFocus(page, 'the sidebar', inRegion('sidebar'));
  });

  const other = 'produit';
  await check(`Shift+F6 twice, Tab to "${other}" and Enter open it, the focus on its row or its composer`, async () => {
    const presses = await sidebarKeys(page, other);
    await expectOnOpened(page, other);
    log(`  ${presses} presses of Tab`);
  });

  await check('from the sidebar, two presses of F6 reach the composer of the new channel', async () => {
    for (let i = 0; i < 3 && (await describeFocus(page)).inside[0] !== 'sidebar'; i += 1) await page.keyboard.press('F6');
    await expectFocus(page, 'the sidebar', inRegion('sidebar'));
    await page.keyboard.press('F6');
    await page.keyboard.press('F6');
    await expectFocus(page, 'the composer', (f) => f.composer);
    const composerChannel = await page.evaluate(() => document.activeElement.closest('[data-composer]').getAttribute('data-composer'));
    const produitId = channels.find((c) => c.name === other).id;
    assert(composerChannel === produitId, `the focused composer belongs to ${composerChannel}, not ${other}`);
  });

  await check('Control+K opens the search dialog with the focus inside; Tab stays inside; Escape gives the focus back', async () => {
    await page.keyboard.press('Control+k');
    await page.getByRole('dialog').waitFor({ timeout: 5_000 });
    await expectFocus(page, 'the search field', (f) => f.dialog && f.tag === 'input');
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      const focus = await describeFocus(page);
      assert(focus.dialog, `Tab left the open dialog: ${JSON.stringify(focus)}`);
    }
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached', timeout: 5_000 });
    await expectFocus(page, 'the composer again', (f) => f.composer);
  });

  await check('the channel settings dialog opens and closes from the keyboard, the focus back on its button', async () => {
    await page.getByRole('button', { name: 'Paramètres du canal', exact: true }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ timeout: 5_000 });
    await expectFocus(page, 'inside the dialog', (f) => f.dialog);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached', timeout: 5_000 });
    await expectFocus(page, 'the settings button', (f) => f.name === 'Paramètres du canal');
  });

  await check('the members panel is a region after the composer; closing it keeps the focus in the channel', async () => {
    await page.getByRole('button', { name: /^Membres/ }).first().focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-region="panel"]').waitFor({ timeout: 5_000 });
    for (let i = 0; i < 4 && (await describeFocus(page)).inside[0] !== 'composer'; i += 1) await page.keyboard.press('F6');
    await page.keyboard.press('F6');
    await expectFocus(page, 'the side panel', inRegion('panel'));
    const close = page.locator('[data-region="panel"]').getByRole('button', { name: 'Fermer' }).first();
    await close.focus();
    await page.keyboard.press('Enter');
    await page.locator('[data-region="panel"]').waitFor({ state: 'detached', timeout: 5_000 });
    const focus = await expectFocus(page, 'a neighbour in the channel', (f) => f.tag !== 'body');
    assert(focus.inside.includes('channel'), `the focus left the channel: ${JSON.stringify(focus)}`);
    log(`  focus after closing: ${focus.name}`);
  });

  await check('the status menu: arrow keys between its entries, Escape back to the user button', async () => {
    const userButton = page.locator('[data-testid="navigation-rail"] button').last();
    await userButton.focus();
    await page.keyboard.press('Enter');
    await expectFocus(page, 'the first entry', (f) => f.role === 'menuitem');
    const firstEntry = (await describeFocus(page)).name;
    await page.keyboard.press('ArrowDown');
    const second = await describeFocus(page);
    assert(second.role === 'menuitem' && second.name !== firstEntry, `ArrowDown stayed on ${firstEntry}`);
    await page.keyboard.press('Escape');
    await page.locator('[data-testid="status-menu"]').waitFor({ state: 'detached', timeout: 3_000 });
    const back = await page.evaluate(() => document.activeElement === [...document.querySelectorAll('[data-testid="navigation-rail"] button')].at(-1));
    assert(back, 'the focus did not come back to the user button');
  });

  await check('deleting a message from its toolbar keeps the focus in the channel', async () => {
    await sidebarKeys(page, 'général');
    await page.locator('[data-message-scroll]').focus();
    await page.keyboard.press('End');
    const row = page.locator('[data-message-id]:focus');
    assert((await row.textContent()).includes(sent), 'End did not reach the last (own) message');
    await tabTo(page, 'Supprimer');
    await page.keyboard.press('Enter');
    await page.locator('[data-message-id]', { hasText: 'Ce message a été supprimé.' }).last().waitFor({ timeout: 5_000 });
    const focus = await expectFocus(page, 'a neighbour in the channel', (f) => f.tag !== 'body');
    assert(focus.inside.includes('channel'), `the focus went out of the channel: ${JSON.stringify(focus)}`);
  });

  const generalId = channels.find((c) => c.name === 'général').id;
  await check('messages from others are announced politely, a burst as one batched text', async () => {
    await admin('POST', '/admin/messages', { channel_id: generalId, user_id: julien.id, content: 'Bonjour **à tous**' });
    await waitFor(async () => (await liveText(page)).includes('Julien Bernard : Bonjour à tous'), {
      timeout: 5_000,
      what: 'the announcement of the new message',
    });
    const said = [];
    const stop = await page.evaluate(() => {
      window.__said = [];
      const region = document.querySelector('[data-testid="live-region"]');
      const observer = new MutationObserver(() => region.textContent && window.__said.push(region.textContent));
      observer.observe(region, { childList: true, subtree: true, characterData: true });
      return true;
    });
    assert(stop, 'no live region');
    for (let i = 1; i <= 4; i += 1) await admin('POST', '/admin/messages', { channel_id: generalId, user_id: julien.id, content: `Rafale ${i}` });
    await waitFor(async () => (await page.evaluate(() => window.__said.length)) > 0, { timeout: 5_000, what: 'an announcement of the burst' });
    await page.waitForTimeout(2_500);
    said.push(...(await page.evaluate(() => window.__said)));
    log(`  announced: ${JSON.stringify(said)}`);
    assert(said.length <= 2, `the burst made ${said.length} announcements`);
    assert(said.some((text) => /\d nouveaux messages/.test(text)), 'the burst was not summed up');
  });

  await check('(figure) Tab presses to the composer, from the message list and from the channel header', async () => {
    const pressesToComposer = async () => {
      let presses = 0;
      while (presses < 300 && !(await describeFocus(page)).composer) {
        await page.keyboard.press('Tab');
        presses += 1;
      }
      return presses;
    };
    await page.locator('[data-message-scroll]').focus();
    const fromList = await pressesToComposer();
    await page.locator('header button').first().focus();
    const fromHeader = await pressesToComposer();
    log(`  Tab presses to the composer of général: ${fromList} from the message list, ${fromHeader} from the header's first button (F6: 1)`);
    assert(fromList <= 10 && fromHeader <= 20, 'the composer is far from the rest of the channel for Tab');
  });
}

/** Presses Tab until the focus is on the control named `name` (its label or text). */
async function tabTo(page, name, limit = 12) {
  let focus;
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    focus = await describeFocus(page);
    if (focus.name === name) return;
  }
  throw new Error(`Tab never reached "${name}": ${JSON.stringify(focus)}`);
}

/**
 * Opens a channel with the keyboard only: F6 to the sidebar's current row, then Shift+Tab
 * (or, when the row is not above, Tab) to the channel's row, and Enter. Answers the presses.
 */
async function sidebarKeys(page, name) {
  const focusedText = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
  let presses = 0;
  let found = false;
  for (const key of ['Shift+Tab', 'Tab']) {
    await page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
    await page.keyboard.press('F6');
    for (let step = 0; step < 30 && !found; step += 1) {
      if ((await focusedText()).startsWith(name)) found = true;
      else if (!(await describeFocus(page)).inside.includes('sidebar')) break;
      else {
        await page.keyboard.press(key);
        presses += 1;
      }
    }
    if (found) break;
  }
  assert(found, `no sidebar row for ${name} within reach of Tab`);
  await page.keyboard.press('Enter');
  await waitFor(async () => (await header(page)) === name, { what: `the header of ${name}` });
  return presses;
}

await runSuite({ main, log, group, work });
