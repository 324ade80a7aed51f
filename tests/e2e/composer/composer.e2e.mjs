// End to end: the composer in the real host under Xvfb, driven through WebKitWebDriver and
// signed in to the real dev instance. Writes a message with a mention chosen from the popup
// and an uploaded file, answers demo blocks (buttons, a form, a system prompt), attaches a
// document found in the picker, and finds a draft again after a restart of the host.
//   node tests/e2e/composer/composer.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, Key, until } from 'selenium-webdriver';
import {
  START_URL,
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
const ADMIN_SECRET = 'e2e-composer-admin';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-composer-'));
const browserLog = join(work, 'browser.log');
const group = processGroup();
const { log, check } = reporter('e2e-composer');

// A 4×4 PNG padded to 1 MiB after its end (readers ignore the tail): tiny bodies are sent
// before the webview reports any upload progress. Its bytes are compared with what the
// instance serves back.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAEAQMAAACTPww9AAAAA1BMVEVPRuWq/wlTAAAAC0lEQVQI12NggAAAAAgAAS8g3TEAAAAASUVORK5CYII=',
  'base64',
);
const FILE_BYTES = Buffer.concat([PNG, Buffer.alloc(1024 * 1024 - PNG.length, 0x2a)]);
const FILE_NAME = 'carre-e2e.png';
// A demo agent message asking for an approval with buttons.
const DEMO_BLOCKS_CHANNEL = 'démo-blocs';
const DEMO_BLOCK_ID = 'approbation-pr-231';
const DEMO_FORM_ID = 'preferences-veille';

const COMPOSER_FIELD = '[data-composer] [contenteditable="true"]';
const COMPOSER_TEXT = `return document.querySelector('${COMPOSER_FIELD}')?.textContent ?? ''`;

// ---- page scripts (run inside the webview) ----

const ROW_TEXT = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  return row ? row.textContent : null;`;

/** Identifier and look of the newest drawn row whose text holds the probe. */
const FIND_ROW = `
  const rows = [...document.querySelectorAll('[data-message-id]')].filter((r) => r.textContent.includes(arguments[0]));
  const row = rows[rows.length - 1];
  if (!row) return null;
  const chip = row.querySelector('[data-mention="actor"]');
  return {
    id: row.getAttribute('data-message-id'),
    chip: chip ? { id: chip.getAttribute('data-id'), text: chip.textContent } : null,
    text: row.textContent,
    // An image tile is named by the file name shown under its picture.
    images: [...row.querySelectorAll('img')].map((img) => img.closest('button')?.textContent.trim() ?? img.getAttribute('alt')),
  };`;

/** The rows of the open actor popup and the highlighted one, or null. */
const POPUP_ROWS = `
  const rows = [...document.querySelectorAll('[data-suggestions="actor"] [role="option"]')];
  if (rows.length === 0) return null;
  return { names: rows.map((r) => r.textContent), highlighted: rows.findIndex((r) => r.getAttribute('aria-selected') === 'true') };`;

/** Watches the pending-attachment strip: whether a track was drawn and the highest value it showed. */
const WATCH_UPLOAD = `
  window.__upload = { tracks: 0, maxPercent: -1, values: [] };
  const seen = new WeakSet();
  const look = () => {
    for (const track of document.querySelectorAll('[data-attachment-strip] [role="progressbar"]')) {
      if (!seen.has(track)) {
        seen.add(track);
        window.__upload.tracks += 1;
      }
      const value = Number(track.getAttribute('aria-valuenow'));
      if (!window.__upload.values.includes(value)) window.__upload.values.push(value);
      window.__upload.maxPercent = Math.max(window.__upload.maxPercent, value);
    }
  };
  new MutationObserver(look).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-valuenow'] });`;

/** Records the upload requests made through XMLHttpRequest and the upload events the webview fires for them. */
const WATCH_XHR = `
  window.__xhrUploads = [];
  const open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    if (String(url).includes('/uploads')) {
      const record = { method, url: String(url), events: [] };
      window.__xhrUploads.push(record);
      for (const kind of ['progress', 'load']) {
        this.upload.addEventListener(kind, (e) => record.events.push([kind, e.loaded, e.total]));
      }
    }
    return open.call(this, method, url, ...rest);
  };`;

/** Adds a file by a synthetic drop on the message column (used when WebDriver cannot fill a file input). */
const DROP_FILE = `
  const [name, type, base64] = arguments;
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name, { type }));
  const target = document.querySelector('[data-message-id]');
  for (const kind of ['dragenter', 'dragover', 'drop']) {
    target.dispatchEvent(new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }
  return document.querySelectorAll('[data-attachment-strip] [data-attachment]').length;`;

/** Notes, from now on, whether a block's buttons turned busy (disabled, or a spinner drawn). */
const WATCH_BUSY = `
  const messageId = arguments[0];
  window.__busySeen = false;
  const look = () => {
    const blocks = document.querySelector('[data-blocks="' + messageId + '"]');
    if (!blocks) return;
    if (blocks.querySelector('[data-testid="spinner"]') || blocks.querySelector('[data-block="actions"] button:disabled')) {
      window.__busySeen = true;
    }
  };
  new MutationObserver(look).observe(document.body, { childList: true, subtree: true, attributes: true });`;

const CLICK_BLOCK_BUTTON = `
  const [messageId, caption] = arguments;
  const blocks = document.querySelector('[data-blocks="' + messageId + '"]');
  if (!blocks) {
    // Only the rows near the view are drawn: move the view down a step (back to the top
    // after the end) so that a later call finds the row.
    const list = document.querySelector('[data-message-scroll]');
    if (list) {
      const end = list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
      list.scrollTop = end ? 0 : list.scrollTop + list.clientHeight * 0.6;
    }
    return false;
  }
  blocks.scrollIntoView({ block: 'center' });
  const button = [...blocks.querySelectorAll('[data-block="actions"] button')].find((b) => b.textContent.trim() === caption);
  if (!button) return false;
  button.click();
  return true;`;

const BLOCK_BUTTONS = `
  const blocks = document.querySelector('[data-blocks="' + arguments[0] + '"]');
  return blocks ? [...blocks.querySelectorAll('[data-block="actions"] button')].map((b) => b.textContent.trim()) : null;`;

// ---- server-side helpers ----

/** The live message carrying the actions block `blockId`, with its first button. */
function findActionsBlock(messages, blockId) {
  for (const message of messages) {
    if (!message || message.deletedAt || !Array.isArray(message.blocks)) continue;
    const block = message.blocks.find((b) => b.type === 'actions' && (b.blockId ?? b.block_id) === blockId);
    const button = block?.elements?.find((e) => (e.actionId ?? e.action_id) && (e.text ?? e.label));
    if (button) return { message, button };
  }
  return null;
}

async function openChannel(driver, channel) {
  await driver.executeScript(`window.location.hash = '#/channels/${channel.id}'`);
  await driver.wait(until.elementLocated(By.xpath(`//h2[normalize-space()="${channel.name}"]`)), 15_000);
  // Counted in the page: element handles to rows the list is redrawing can go stale mid-call.
  await driver.wait(
    async () => driver.executeScript("return document.querySelectorAll('[data-message-id]').length > 0"),
    15_000,
    'no rows drawn',
  );
  return driver.wait(until.elementLocated(By.css(COMPOSER_FIELD)), 10_000);
}

/** Types into the focused rich editor through real key events. */
async function typeInto(driver, field, text) {
  await driver.executeScript('arguments[0].focus()', field);
  await field.sendKeys(text);
}

async function main() {
  const env = fakeBrowserDesktop(work, browserLog);
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
  const { users } = await admin('GET', '/admin/users');
  const julien = users.find((u) => u.username === 'julien');
  const { channels } = await admin('GET', '/admin/channels');
  const general = channels.find((c) => c.name === 'général');
  const serverMessages = async (channelId) => (await admin('GET', `/admin/channels/${channelId}/messages`)).messages;
  const filePath = join(work, FILE_NAME);
  writeFileSync(filePath, FILE_BYTES);

  const driverUrl = await startWebDriver(group, env);
  let driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);

    await check('sends a mention chosen from the popup with an attached file', async () => {
      const field = await openChannel(driver, general);
      const probe = `Fichier pour ${Date.now()}`;
      await typeInto(driver, field, `${probe} `);
      await typeInto(driver, field, '@Juli');
      // Each typed letter fetches the list again: wait until it holds Julien and has settled.
      let previous = '';
      const rows = await driver.wait(
        async () => {
          const now = await driver.executeScript(POPUP_ROWS);
          const settled = now && JSON.stringify(now) === previous && now.names.some((n) => n.includes('Julien'));
          previous = JSON.stringify(now);
          return settled ? now : null;
        },
        10_000,
        'the mention popup never listed Julien',
      );
      await saveScreenshot(driver, 'composer-mention-popup');
      // The highlight starts on the first row: move it to Julien's row with the arrow keys.
      const steps = rows.names.findIndex((n) => n.includes('Julien')) - rows.highlighted;
      for (let i = 0; i < (steps + rows.names.length) % rows.names.length; i++) await field.sendKeys(Key.ARROW_DOWN);
      await field.sendKeys(Key.ENTER);
      const chip = await driver.wait(until.elementLocated(By.css(`${COMPOSER_FIELD} [data-type="mentionActor"]`)), 5_000, 'no chip in the editor');
      assert((await chip.getText()).includes('Julien'), `chip reads ${await chip.getText()}`);
      assert((await driver.findElements(By.css('[data-suggestions="actor"]'))).length === 0, 'the popup stayed open');
      await typeInto(driver, field, 'regarde ça');

      await driver.executeScript(WATCH_UPLOAD);
      await driver.executeScript(WATCH_XHR);
      let how = 'file input';
      try {
        await driver.findElement(By.css('[data-testid="composer-file-input"]')).sendKeys(filePath);
        await driver.wait(until.elementLocated(By.css('[data-attachment-strip] [data-attachment]')), 3_000);
      } catch {
        how = 'synthetic drop';
        const added = await driver.executeScript(DROP_FILE, FILE_NAME, 'image/png', FILE_BYTES.toString('base64'));
        assert(added === 1, `the drop added ${added} attachments`);
      }
      log(`file attached through the ${how}`);
      const strip = await driver.executeScript("return document.querySelector('[data-attachment-strip]').textContent");
      assert(strip.includes(FILE_NAME), `the strip shows ${strip}`);
      await saveScreenshot(driver, 'composer-before-send');
      await field.sendKeys(Key.ENTER);

      let lastRow = null;
      const drawn = await driver
        .wait(
          async () => {
            const row = (lastRow = await driver.executeScript(FIND_ROW, probe));
            return row && !row.id.startsWith('temp-') && row.chip && row.images.includes(FILE_NAME) ? row : null;
          },
          20_000,
        )
        .catch(async () => {
          const stored = (await serverMessages(general.id)).filter((m) => m.content.includes(probe));
          throw new Error(`the sent message never showed with its chip and attachment: row ${JSON.stringify(lastRow)}, server ${JSON.stringify(stored)}`);
        });
      assert(drawn.chip.id === julien.id, `the chip points at ${drawn.chip.id}`);
      assert(drawn.chip.text.includes('Julien'), `the chip reads ${drawn.chip.text}`);
      assert(drawn.text.includes('regarde ça'), `the row reads ${drawn.text}`);
      const upload = await driver.executeScript('return window.__upload');
      // Whether a value above 0 gets painted depends on how fast the answer follows the body.
      log(`upload track values seen: ${upload.values.join(', ')} (%)`);
      assert(upload.tracks === 1, `${upload.tracks} upload tracks were drawn`);
      const [xhr, ...more] = await driver.executeScript('return window.__xhrUploads');
      assert(xhr && more.length === 0 && xhr.method === 'POST', `uploads sent through XMLHttpRequest: ${JSON.stringify([xhr, ...more])}`);
      log(`${xhr.events.length} upload events from the webview, the last ${JSON.stringify(xhr.events.at(-1))}`);
      assert(
        xhr.events.some(([, loaded, total]) => total >= FILE_BYTES.length && loaded === total),
        `the webview never reported the whole body sent: ${JSON.stringify(xhr.events)}`,
      );
      await saveScreenshot(driver, 'composer-sent');

      const stored = (await serverMessages(general.id)).find((m) => m.id === drawn.id);
      assert(stored, 'the message is not on the server');
      assert(stored.content.includes(`@[${drawn.chip.text.trim()}](${julien.id})`), `server content ${stored.content}`);
      assert(stored.mentionedActorIds?.includes(julien.id), `mentionedActorIds ${JSON.stringify(stored.mentionedActorIds)}`);
      assert(stored.attachments?.length === 1, `attachments ${JSON.stringify(stored.attachments)}`);
      const [attachment] = stored.attachments;
      assert(attachment.name === FILE_NAME, `attachment name ${attachment.name}`);
      assert(attachment.contentType === 'image/png', `attachment type ${attachment.contentType}`);
      const served = await fetch(new URL(attachment.url, devUrl));
      assert(served.ok, `the file URL answered ${served.status}`);
      const bytes = Buffer.from(await served.arrayBuffer());
      assert(bytes.equals(FILE_BYTES), `the file URL served ${bytes.length} other bytes`);
    });

    await check('Enter after an @ that matches nothing sends the text', async () => {
      const field = await openChannel(driver, general);
      const text = `Personne ici ${Date.now()} @zzqx`;
      await typeInto(driver, field, text);
      // The popup asks the instance for each letter; let the last answer (an empty list) land.
      await new Promise((r) => setTimeout(r, 1_000));
      assert((await driver.findElements(By.css('[data-suggestions="actor"] [role="option"]'))).length === 0, 'the popup lists someone');
      await (await driver.findElement(By.css(COMPOSER_FIELD))).sendKeys(Key.ENTER);
      await waitFor(async () => (await serverMessages(general.id)).some((m) => m.content === text), {
        timeout: 10_000,
        what: 'the message on the server',
      });
      await driver.wait(async () => (await driver.executeScript(COMPOSER_TEXT)).trim() === '', 5_000, 'the composer kept the text');
    });

    await check('a picked file stays through the Documents tab and goes out once with the text', async () => {
      const field = await openChannel(driver, general);
      const probe = `Après les onglets ${Date.now()}`;
      await typeInto(driver, field, probe);
      try {
        await driver.findElement(By.css('[data-testid="composer-file-input"]')).sendKeys(filePath);
        await driver.wait(until.elementLocated(By.css('[data-attachment-strip] [data-attachment]')), 3_000);
      } catch {
        await driver.executeScript(DROP_FILE, FILE_NAME, 'image/png', FILE_BYTES.toString('base64'));
      }
      const tab = (name) => driver.findElement(By.xpath(`//button[@role="tab"][normalize-space()="${name}"]`));
      await (await tab('Documents')).click();
      await driver.wait(async () => (await driver.findElements(By.css('[data-composer]'))).length === 0, 5_000, 'the messages tab stayed');
      await (await tab('Messages')).click();
      await driver.wait(until.elementLocated(By.css(COMPOSER_FIELD)), 10_000);
      await driver.wait(until.elementLocated(By.css('[data-attachment-strip]')), 5_000, 'the picked file was lost');
      const strip = await driver.executeScript("return document.querySelector('[data-attachment-strip]').textContent");
      assert(strip.includes(FILE_NAME), `the strip shows ${strip}`);
      await driver.wait(async () => (await driver.executeScript(COMPOSER_TEXT)).includes(probe), 5_000, 'the text was lost');
      await (await driver.findElement(By.css(COMPOSER_FIELD))).sendKeys(Key.ENTER);
      await waitFor(async () => (await serverMessages(general.id)).some((m) => m.content === probe), {
        timeout: 20_000,
        what: 'the message on the server',
      });
      const sent = (await serverMessages(general.id)).filter((m) => m.content === probe);
      assert(sent.length === 1 && sent[0].attachments?.length === 1, `the server holds ${JSON.stringify(sent.map((m) => m.attachments))}`);
    });

    await check('answers an interactive block: busy at once, then the updated message', async () => {
      const channel = channels.find((c) => c.name === DEMO_BLOCKS_CHANNEL);
      assert(channel, `no channel ${DEMO_BLOCKS_CHANNEL}`);
      const found = findActionsBlock(await serverMessages(channel.id), DEMO_BLOCK_ID);
      assert(found, `no message with the actions block ${DEMO_BLOCK_ID}`);
      const { message, button } = found;
      const caption = button.text ?? button.label;
      const actionId = button.actionId ?? button.action_id;
      log(`answering "${caption}" (${actionId}) of block ${DEMO_BLOCK_ID}`);
      await driver.executeScript(`window.location.hash = '#/channels/${channel.id}'`);
      await driver.wait(async () => (await driver.executeScript(BLOCK_BUTTONS, message.id))?.includes(caption), 15_000, 'the block never drew');
      await driver.executeScript(WATCH_BUSY, message.id);
      // The row can be drawn again in between (the list settling after opening): tried until clicked.
      await driver.wait(() => driver.executeScript(CLICK_BLOCK_BUTTON, message.id, caption), 10_000, 'no such button');
      await driver.wait(() => driver.executeScript('return window.__busySeen'), 5_000, 'the block never turned busy');

      // The instance puts the answer in place of the buttons, and every client redraws the message.
      await driver.wait(
        async () => {
          const buttons = await driver.executeScript(BLOCK_BUTTONS, message.id);
          const text = await driver.executeScript(ROW_TEXT, message.id);
          return buttons?.length === 0 && text?.includes(caption) && text.includes('Réponse de');
        },
        15_000,
        'the answered message never showed the answer in place of the buttons',
      );
      await saveScreenshot(driver, 'composer-block-answered');
      const after = (await serverMessages(channel.id)).find((m) => m.id === message.id);
      assert(!findActionsBlock([after], DEMO_BLOCK_ID), `the server still offers the block: ${JSON.stringify(after.blocks)}`);
      assert(JSON.stringify(after.blocks).includes(caption), `the server kept no trace of the answer: ${JSON.stringify(after.blocks)}`);
    });

    await check('answers a demo form: required field first, then the sent values', async () => {
      const channel = channels.find((c) => c.name === DEMO_BLOCKS_CHANNEL);
      const message = (await serverMessages(channel.id)).find((m) =>
        m.blocks?.some((b) => b.type === 'form' && (b.blockId ?? b.block_id) === DEMO_FORM_ID),
      );
      assert(message, `no message with the form ${DEMO_FORM_ID}`);
      const form = await driver.wait(until.elementLocated(By.css(`[data-blocks="${message.id}"] form`)), 10_000, 'the form never drew');
      await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', form);
      const submit = await form.findElement(By.css('button[type="submit"]'));
      await submit.click();
      await form.findElement(By.xpath('.//*[normalize-space()="Ce champ est requis"]'));
      const select = await form.findElement(By.css('select'));
      await select.sendKeys('Hebdomadaire');
      if ((await select.getAttribute('value')) !== 'hebdomadaire') {
        // Some drivers cannot type into a drop-down: choose the way a change arrives from the list.
        await driver.executeScript("arguments[0].value = 'hebdomadaire'; arguments[0].dispatchEvent(new Event('change', { bubbles: true }))", select);
        log('drop-down chosen through a change event');
      }
      await driver.wait(async () => (await form.findElements(By.xpath('.//*[normalize-space()="Ce champ est requis"]'))).length === 0, 5_000, 'the error stayed after choosing');
      await form.findElement(By.css('input[type="text"]')).sendKeys('tarifs');
      await driver.executeScript(WATCH_BUSY, message.id);
      await submit.click();
      await driver.wait(() => driver.executeScript('return window.__busySeen'), 5_000, 'the form never turned busy');
      await driver.wait(
        async () => {
          const text = await driver.executeScript(ROW_TEXT, message.id);
          const forms = await driver.findElements(By.css(`[data-blocks="${message.id}"] form`));
          return forms.length === 0 && text?.includes('tarifs');
        },
        15_000,
        'the answered form never gave way to the sent values',
      );
      await saveScreenshot(driver, 'composer-form-answered');
      const after = (await serverMessages(channel.id)).find((m) => m.id === message.id);
      const blocks = JSON.stringify(after.blocks);
      assert(!after.blocks.some((b) => b.type === 'form'), `the server still offers the form: ${blocks}`);
      assert(blocks.includes('tarifs') && /hebdomadaire/i.test(blocks), `the server kept other values: ${blocks}`);
    });

    await check('answering a system prompt takes it out of the window and off the server', async () => {
      const channel = channels.find((c) => c.name === DEMO_BLOCKS_CHANNEL);
      const prompt = (await serverMessages(channel.id)).find(
        (m) => !m.deletedAt && m.messageType === 'system' && m.blocks?.some((b) => b.type === 'mention_invite'),
      );
      assert(prompt, 'no mention invitation in the demo channel');
      await driver.wait(async () => (await driver.executeScript(BLOCK_BUTTONS, prompt.id))?.includes('Ne rien faire'), 10_000, 'the invitation never drew');
      assert(await driver.executeScript(CLICK_BLOCK_BUTTON, prompt.id, 'Ne rien faire'), 'no "Ne rien faire" button');
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, prompt.id)) === null, 10_000, 'the answered prompt stayed');
      await waitFor(async () => (await serverMessages(channel.id)).find((m) => m.id === prompt.id)?.deletedAt, {
        what: 'the prompt deleted on the server',
      });
    });

    await check('attaches a demo document found by browsing the picker', async () => {
      const field = await openChannel(driver, general);
      const [attachMenu] = await driver.findElements(By.css('[data-composer] button[title="Joindre un fichier"]'));
      await attachMenu.click();
      await (await driver.wait(until.elementLocated(By.xpath('//*[@role="menuitem"][normalize-space()="Choisir un document"]')), 5_000)).click();
      const picker = await driver.wait(until.elementLocated(By.css('[data-document-picker]')), 5_000);
      await picker.findElement(By.xpath('.//button[normalize-space()="Parcourir"]')).click();
      // Down through the first workspace and folders until a place holds files.
      let doc = null;
      for (let depth = 0; depth < 5 && !doc; depth++) {
        const row = await driver.wait(
          async () => (await picker.findElements(By.css('[data-document], [data-place]')))[0] ?? null,
          10_000,
          `the picker listed nothing at depth ${depth}`,
        );
        const id = await row.getAttribute('data-document');
        if (id) doc = { id, name: await driver.executeScript('return arguments[0].querySelector("span span").textContent', row), row };
        else {
          await row.click();
          await driver.wait(until.stalenessOf(row), 5_000, 'the picker did not move into the place');
        }
      }
      assert(doc, 'no document within five levels');
      log(`picked "${doc.name}" from the picker`);
      await saveScreenshot(driver, 'composer-document-picker');
      await doc.row.click();
      await driver.wait(until.elementLocated(By.css(`[data-attachment="doc-${doc.id}"]`)), 5_000, 'no chip for the picked document');
      const probe = `Document joint ${Date.now()}`;
      await typeInto(driver, field, probe);
      await field.sendKeys(Key.ENTER);
      const sent = await waitFor(
        async () => (await serverMessages(general.id)).find((m) => m.content === probe),
        { timeout: 15_000, what: 'the message with the document on the server' },
      );
      const ids = (sent.attachments ?? []).map((a) => a.attachableId ?? a.id);
      assert(ids.includes(doc.id), `the message carries ${JSON.stringify(sent.attachments)}`);
    });

    const draftText = `Brouillon conservé ${Date.now()}`;
    await check('keeps a draft across a restart of the host', async () => {
      const field = await openChannel(driver, general);
      await typeInto(driver, field, draftText);
      // Drafts are written 500 ms after the last change.
      await new Promise((r) => setTimeout(r, 900));
      await driver.quit();
      driver = await openHostSession(driverUrl, hostBinary, devUrl);
      await driver.get(START_URL);
      await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000).catch(async () => {
        await saveScreenshot(driver, 'composer-not-restored');
        const shown = await driver.executeScript('return document.body.innerText').catch(() => '?');
        throw new Error(`the session was not restored; the window shows: ${String(shown).slice(0, 300)}`);
      });
      const again = await openChannel(driver, general);
      await driver.wait(async () => (await again.getText()).includes(draftText), 10_000, 'the draft did not come back');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
