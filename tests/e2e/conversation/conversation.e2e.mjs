// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the
// real dev instance; opens a channel and sends, edits, deletes, reacts and pins, with
// another user's message arriving live and a refused send offering retry and discard.
//   node tests/e2e/conversation/conversation.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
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
const ADMIN_SECRET = 'e2e-conversation-admin';
// The instance refuses message texts longer than this many bytes.
const TOO_LONG = 40_001;

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-conversation-'));
const browserLog = join(work, 'browser.log');
const group = processGroup();
const { log, check } = reporter('e2e-conversation');

// ---- page scripts (run inside the webview) ----

/**
 * Notes the message list's last scroll events and the scroll writes and scrolls into view
 * made on the page (who moved the view, when a check finds it in the wrong place).
 */
const TRACE_SCROLLS = `
  const list = document.querySelector('[data-message-scroll]');
  const trace = (window.__scrollTrace = []);
  const note = (kind, el, value) => {
    if (el !== list && !list.contains(el)) return;
    trace.push([Math.round(performance.now()), kind, Math.round(list.scrollTop), list.scrollHeight, value ?? '']);
    if (trace.length > 80) trace.shift();
  };
  list.addEventListener('scroll', () => note('scroll', list));
  list.addEventListener('scrollend', () => note('scrollend', list));
  const top = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop');
  Object.defineProperty(Element.prototype, 'scrollTop', {
    configurable: true,
    get() { return top.get.call(this); },
    set(v) { note('set', this, Math.round(v)); top.set.call(this, v); },
  });
  const into = Element.prototype.scrollIntoView;
  Element.prototype.scrollIntoView = function (options) { note('intoView', this, options?.behavior ?? ''); return into.call(this, options); };
  new MutationObserver(() => note('count', list, list.getAttribute('data-message-count'))).observe(list, { attributes: true, attributeFilter: ['data-message-count'] });`;

/** Where the message list stands, for a failure's message. */
const LIST_GEOMETRY = `
  const list = document.querySelector('[data-message-scroll]');
  if (!list) return null;
  const ids = [...list.querySelectorAll('[data-message-id]')].map((r) => r.getAttribute('data-message-id'));
  return { scrollTop: list.scrollTop, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight,
    messages: list.getAttribute('data-message-count'), firstDrawn: ids[0], lastDrawn: ids[ids.length - 1],
    newMessagesButton: [...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('↓')),
    trace: window.__scrollTrace };`;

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

const ROW_IDS_LAST = `return [...document.querySelectorAll('[data-message-id]')].at(-1)?.getAttribute('data-message-id') ?? null;`;

/**
 * A drawn message row near the top and its distance from the top of the list's view (the
 * third: the first may join the group of an older page and lose its header).
 */
const REFERENCE_ROW = `
  const list = document.querySelector('[data-message-scroll]');
  const row = list.querySelectorAll('[data-message-id]')[2];
  return row ? { id: row.getAttribute('data-message-id'), top: row.getBoundingClientRect().top - list.getBoundingClientRect().top } : null;`;

/** Where a given row stands in the list's view, or null when it is not drawn. */
const ROW_TOP = `
  const list = document.querySelector('[data-message-scroll]');
  const row = list.querySelector('[data-message-id="' + arguments[0] + '"]');
  return row ? row.getBoundingClientRect().top - list.getBoundingClientRect().top : null;`;

/** Puts the list's view at a fraction of its height; answers after two frames. */
const SCROLL_TO_FRACTION = `
  const done = arguments[arguments.length - 1];
  const list = document.querySelector('[data-message-scroll]');
  list.scrollTop = (list.scrollHeight - list.clientHeight) * arguments[0];
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`;

/** Puts the list's view at a given scroll position; answers after two frames. */
const SCROLL_TO_PX = `
  const done = arguments[arguments.length - 1];
  document.querySelector('[data-message-scroll]').scrollTop = arguments[0];
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));`;

/** Whether points down the middle of the list's view all land on a drawn row. */
const VIEW_FILLED = `
  const list = document.querySelector('[data-message-scroll]');
  const box = list.getBoundingClientRect();
  const x = box.left + box.width / 2;
  const misses = [];
  for (const f of [0.2, 0.4, 0.6, 0.8]) {
    const y = box.top + box.height * f;
    const hit = document.elementFromPoint(x, y);
    if (!hit || !hit.closest('[data-row-key]')) misses.push(Math.round(y - box.top));
  }
  return misses;`;

/** How many messages the open list holds (only those near the view are drawn). */
const LIST_COUNT = `return Number(document.querySelector('[data-message-scroll]')?.dataset.messageCount ?? 0);`;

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
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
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
    await signIn(driver, 'no application frame after sign-in (does the start-up module import ui/conversation/frame/register?)');
    const rowCount = async () => driver.executeScript(LIST_COUNT);

    await check('opens a channel on its latest page', async () => {
      await driver.executeScript(`window.location.hash = '#/channels/${general.id}'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="général"]')), 15_000);
      await driver.wait(async () => (await rowCount()) >= 50, 15_000, 'the first page never drew');
      const title = await driver.getTitle();
      assert(title === '# général — Velnix', `window title ${title}`);
      // Opened at the unread divider; read down to the end with the window focused:
      // reported as read.
      await driver.executeScript(`const el = document.querySelector('[data-message-scroll]'); el.scrollTop = el.scrollHeight;`);
      await waitFor(async () => (await unreadInGeneral()) === 0, { timeout: 10_000, what: 'the channel to be marked read' });
      await saveScreenshot(driver, 'channel');
    });

    await check('loads the older pages back to the start of the channel', async () => {
      const loadMore = await driver.findElements(By.xpath('//button[normalize-space()="Charger les messages précédents"]'));
      if (loadMore.length > 0) await driver.executeScript('arguments[0].click()', loadMore[0]);
      await driver.wait(until.elementLocated(By.xpath('//*[normalize-space()="Début du canal"]')), 15_000);
      const drawn = await rowCount();
      assert(drawn === total, `the list holds ${drawn} of ${total} messages`);
      // Only the rows near the view are drawn: at the top, the oldest.
      await driver.executeScript(`document.querySelector('[data-message-scroll]').scrollTop = 0`);
      const oldest = (await serverMessages()).filter((m) => !m.parentId).sort((a, b) => a.createdAt.localeCompare(b.createdAt))[0];
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, oldest.id)) !== null, 5_000, 'the oldest message is not drawn at the top');
      // Back at the end, where the list follows what is sent and arrives.
      const newest = (await serverMessages()).filter((m) => !m.parentId).sort((a, b) => a.createdAt.localeCompare(b.createdAt)).at(-1);
      await driver.executeScript(`const el = document.querySelector('[data-message-scroll]'); el.scrollTop = el.scrollHeight;`);
      await driver.wait(async () => (await driver.executeScript(ROW_IDS_LAST)) === newest.id, 5_000, 'the latest rows are not drawn at the end');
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
      const drawnCopies = await rowCount();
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

    await check('a raw relative link in a message opens the instance page in the system browser; the window stays', async () => {
      const posted = await admin('POST', '/admin/messages', {
        channel_id: general.id,
        user_id: julien.id,
        content: 'Voir <a href="/e2e-lien-brut">lien brut</a> ici',
      });
      await driver.wait(async () => (await driver.executeScript(ROW_TEXT, posted.id))?.includes('lien brut'), 15_000, 'the message with the link never showed');
      const before = await driver.getCurrentUrl();
      await driver.executeScript('window.__stillHere = true');
      const link = await driver.findElement(By.css(`[data-message-id="${posted.id}"] a`));
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", link);
      await link.click();
      const asked = () => (existsSync(browserLog) ? readFileSync(browserLog, 'utf8') : '');
      await waitFor(() => /^open https?:\/\/[^/]+\/e2e-lien-brut$/m.test(asked()), { timeout: 10_000, what: 'the system browser to be asked for the page' });
      assert((await driver.getCurrentUrl()) === before, `the window went to ${await driver.getCurrentUrl()}`);
      assert(await driver.executeScript('return window.__stillHere === true'), 'the application document was replaced');
    });

    await check('a long channel draws the rows near the view and keeps the reading position as older pages load', async () => {
      const long = await admin('POST', '/admin/channels', { name: 'long', creator_id: camille.id, channel_type: 'public', member_ids: [julien.id] });
      const LONG = 260;
      for (let i = 0; i < LONG; i += 1) {
        const sender = Math.floor(i / 3) % 2 === 0 ? camille : julien;
        const content = i % 7 === 0 ? `Message ${i}\n\nAvec un deuxième paragraphe, plus long, qui passe sur plusieurs lignes quand la fenêtre est étroite.` : `Message ${i}`;
        await admin('POST', '/admin/messages', { channel_id: long.id, user_id: sender.id, content });
      }
      await driver.executeScript(`window.location.hash = '#/channels/${long.id}'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="long"]')), 15_000);
      await driver.wait(async () => driver.executeScript(`return document.querySelector('[data-message-scroll][data-positioned]') !== null`), 15_000);
      // Scrolled to the top, older pages load one by one; each time the row that was at
      // the top stays where it was on screen.
      let pages = 0;
      while ((await rowCount()) < LONG) {
        // Just below the top row (which starts the loading when it shows), then up to it.
        await driver.executeAsyncScript(SCROLL_TO_PX, 60);
        const count = await rowCount();
        const before = await driver.executeScript(`document.querySelector('[data-message-scroll]').scrollTop = 0; ${REFERENCE_ROW}`);
        await driver.wait(async () => (await rowCount()) > count, 10_000, `no older page after ${count} messages`);
        await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
        const after = await driver.executeScript(ROW_TOP, before.id);
        // A lost anchor moves the row by a page (hundreds of pixels); a few pixels are the
        // rounding of fractional row heights (212.5 → 210 was seen).
        assert(after !== null && Math.abs(after - before.top) <= 4, `page ${pages + 1}: a row near the top moved from ${before.top} to ${after}`);
        pages += 1;
      }
      assert(pages >= 4, `only ${pages} older pages`);
      const drawn = (await driver.executeScript(ROW_IDS)).length;
      assert(drawn < LONG / 2, `${drawn} of ${LONG} rows drawn`);
      // Wherever the view is put, it is filled with rows.
      for (const fraction of [0, 0.25, 0.5, 0.9, 1, 0.6, 0.05]) {
        await driver.executeAsyncScript(SCROLL_TO_FRACTION, fraction);
        // The rows are drawn a frame or two after the scroll (more on a busy machine).
        let misses = [];
        await driver
          .wait(async () => (misses = await driver.executeScript(VIEW_FILLED)).length === 0, 3_000)
          .catch(() => assert(false, `at ${fraction} of the list, no row at ${misses.join(', ')} px`));
      }
      await saveScreenshot(driver, 'long-channel');
    });

    await check('a list kept at its end follows a busy channel: messages in a steady stream, then a burst', async () => {
      const busy = await admin('POST', '/admin/channels', { name: 'animé', creator_id: julien.id, channel_type: 'public', member_ids: [camille.id] });
      await driver.executeScript(`window.location.hash = '#/channels/${busy.id}'`);
      await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="animé"]')), 15_000);
      const post = (i, prefix) => {
        const content = i % 3 === 0 ? `${prefix} ${i}\n\nUn second paragraphe, plus long, qui fait une ligne de plus quand la fenêtre est étroite.` : `${prefix} ${i}`;
        return admin('POST', '/admin/messages', { channel_id: busy.id, user_id: julien.id, content });
      };
      // Faster than a smooth scroll to the end takes: each arrival starts another one.
      // The list (and its scroller) exists once the channel has a message.
      await post(0, 'Flux');
      await driver.wait(async () => driver.executeScript(`return document.querySelector('[data-message-scroll]') !== null`), 15_000);
      await driver.executeScript(TRACE_SCROLLS);
      for (let i = 1; i < 40; i += 1) {
        await post(i, 'Flux');
        await new Promise((r) => setTimeout(r, 100));
      }
      let last = await post(40, 'Flux');
      const newestInView = async (id) =>
        driver.executeScript(
          `const list = document.querySelector('[data-message-scroll]');
           const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
           if (!list || !row) return false;
           const box = list.getBoundingClientRect(), r = row.getBoundingClientRect();
           return r.bottom > box.top && r.top < box.bottom;`,
          id,
        );
      await driver.wait(async () => newestInView(last.id), 10_000).catch(async () => {
        const where = await driver.executeScript(LIST_GEOMETRY);
        throw new Error(`the list stopped following the stream: its newest message is not in view (${JSON.stringify(where)})`);
      });
      const burst = await Promise.all(Array.from({ length: 25 }, (_, i) => post(i, 'Rafale')));
      last = burst.reduce((a, b) => (a.createdAt > b.createdAt ? a : b));
      await driver.wait(async () => newestInView(last.id), 10_000).catch(async () => {
        const where = await driver.executeScript(LIST_GEOMETRY);
        throw new Error(`the list stopped following after a burst: its newest message is not in view (${JSON.stringify(where)})`);
      });
      // The user turns the wheel up while messages keep coming: the view stays where they put it.
      await new Promise((r) => setTimeout(r, 500));
      const held = await driver.executeScript(LIST_COUNT);
      await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const list = document.querySelector('[data-message-scroll]');
        list.dispatchEvent(new WheelEvent('wheel', { deltaY: -600, bubbles: true }));
        list.scrollTop -= 600;
        requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));`);
      const reading = await driver.executeScript(`
        const list = document.querySelector('[data-message-scroll]');
        const box = list.getBoundingClientRect();
        const row = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('[data-message-id]');
        return row ? { id: row.getAttribute('data-message-id'), top: row.getBoundingClientRect().top - box.top } : null;`);
      assert(reading, 'no row in the middle of the view after scrolling up');
      for (let i = 0; i < 5; i += 1) {
        last = await post(i, 'Après');
        await new Promise((r) => setTimeout(r, 100));
      }
      await driver.wait(async () => (await driver.executeScript(LIST_COUNT)) >= held + 5, 10_000).catch(async () => assert(false, `the five later messages did not arrive: ${held} then ${await driver.executeScript(LIST_COUNT)}`));
      await driver.wait(async () => driver.executeScript(`return [...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('↓'))`), 10_000).catch(async () => {
        throw new Error(`no count of new messages while the user reads higher up (${JSON.stringify(await driver.executeScript(LIST_GEOMETRY))})`);
      });
      const readNow = await driver.executeScript(ROW_TOP, reading.id);
      assert(readNow !== null && Math.abs(readNow - reading.top) <= 4 && !(await newestInView(last.id)), `the row read moved from ${reading.top} to ${readNow} px in the view`);
      await saveScreenshot(driver, 'busy-channel-reading-higher-up');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
