// What the accessibility suites share: the demo instance, the UI in Debian's Chromium signed
// in as camille, and small page helpers that act the way a user does.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openChromium } from '../e2e/lib/apps.mjs';
import { processGroup, startDemoInstance, waitFor } from '../e2e/lib/harness.mjs';

/** Starts the instance on demo data and the signed-in UI; answers { app, page, admin, devUrl }. */
export async function openWorld(group, work, distDir, devInstanceBinary, secret) {
  const { devUrl, admin } = await startDemoInstance(group, resolve(devInstanceBinary), work, secret, process.env);
  const app = await openChromium(resolve(distDir), devUrl, { width: 1280, height: 800 });
  group.closers.push(app.close);
  // Rows and panels then appear at once: an audit never meets a text half faded in.
  await app.page.emulateMedia({ reducedMotion: 'reduce' });
  await app.page.locator('header h2').first().waitFor({ timeout: 20_000 });
  return { app, page: app.page, admin, devUrl };
}

/** A process group whose `stopAll` also closes the browser. */
export function suiteGroup() {
  const group = processGroup();
  const stopChildren = group.stopAll.bind(group);
  group.closers = [];
  group.stopAll = async () => {
    for (const close of group.closers.reverse()) await close().catch(() => {});
    await stopChildren();
  };
  return group;
}

export function suiteWork(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

/** The sidebar row of a channel by its name. */
export function sidebarRow(page, name) {
  return page.locator('[data-testid="sidebar"] a[href*="/channels/"]').filter({ hasText: new RegExp(`^\\s*${name}`) }).first();
}

/** Opens a channel from the sidebar and waits for its header and first load. */
export async function openChannel(page, name) {
  await sidebarRow(page, name).click();
  await waitFor(async () => (await page.locator('header h2').first().textContent())?.trim() === name, {
    timeout: 10_000,
    what: `the header of ${name}`,
  });
  // The page shows a lone pulsing "..." until the channel's first load has answered.
  await page.waitForFunction(
    () => ![...document.querySelectorAll('main *')].some((el) => el.children.length === 0 && el.textContent.trim() === '...'),
    null,
    { timeout: 10_000 },
  );
}

/** A short description of the focused element, for assertions and failure messages. */
export function describeFocus(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return { tag: 'body', inside: [] };
    const regions = [];
    for (let node = el; node; node = node.parentElement) {
      const region = node.getAttribute?.('data-region');
      if (region) regions.push(region);
    }
    return {
      tag: el.tagName.toLowerCase(),
      role: el.getAttribute('role'),
      name: el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 60) ?? '',
      composer: Boolean(el.closest('[data-composer]')) && el.getAttribute('contenteditable') === 'true',
      dialog: Boolean(el.closest('[role="dialog"]')),
      inside: regions,
    };
  });
}
