// Accessibility of every view: axe-core (its default rules) run on the real UI in Debian's
// Chromium, signed in to the real dev instance on demo data, over a table of states. Each
// state must leave no finding of any impact (critical, serious, moderate or minor), and
// show exactly one top-level heading.
//   node tests/a11y/axe.e2e.mjs DIST_DIR DEV_INSTANCE_BINARY
// A11Y_REPORT=1 lists every finding without failing.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { assert, reporter, runSuite, waitFor } from '../e2e/lib/harness.mjs';
import { openChannel, openWorld, suiteGroup, suiteWork } from './world.mjs';

const [distDir, devInstanceBinary] = process.argv.slice(2);
const REPORT_ONLY = Boolean(process.env.A11Y_REPORT);
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const work = suiteWork('velnix-a11y-axe-');
const group = suiteGroup();
const { log } = reporter('a11y-axe');

/**
 * Colours the product's design fixes, so their contrast findings are left out — of the
 * colour rule only, and only for the elements that carry them:
 * - an avatar's initials are white on the actor's own avatar colour, or on the ten-colour
 *   palette derived from its identity. With the demo data this leaves white on #0ea5e9
 *   (2.77:1), #f59e0b (2.14:1), #10b981 (2.53:1), #ec4899 (3.52:1) and #6366f1 (4.46:1);
 *   the palette itself has #EA580C 3.56, #D97706 3.19, #059669 3.77, #0891B2 3.68 and
 *   #0D9488 3.74 below 4.5:1. Every other contrast finding fails the suite.
 */
const FIXED_COLOURS = ['[data-avatar-initials]'];

/**
 * Where axe's landmark rule ("all content in landmarks") also accepts content: its own
 * default (dialogs and pictures) and the floating popups drawn over the page, menus and
 * suggestion lists. Like dialogs they are reached from the control that opens them (menus
 * take the focus; a suggestion list is read from its field), never by moving between
 * landmarks, and they are drawn at the end of the page so that nothing clips them.
 */
const REGION_MATCHER = 'dialog, [role=dialog], [role=alertdialog], svg, [role=menu], [role=listbox]';

const IMPACTS = ['critical', 'serious', 'moderate', 'minor'];

async function audit(page, state) {
  const started = Date.now();
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE_SOURCE);
  const results = await page.evaluate(
    async ({ fixed, regionMatcher }) => {
      const { violations } = await window.axe.run(document, {
        resultTypes: ['violations'],
        checks: { region: { options: { regionMatcher } } },
      });
      // Only the colour rule leaves the fixed colours out; every other rule sees them.
      const isFixedColour = (node) => {
        const el = node.target.length === 1 ? document.querySelector(node.target[0]) : null;
        return Boolean(el && fixed.some((selector) => el.closest(selector)));
      };
      return violations
        .map((v) => ({
          id: v.id,
          impact: v.impact,
          help: v.help,
          nodes: v.nodes
            .filter((n) => v.id !== 'color-contrast' || !isFixedColour(n))
            .map((n) => ({ target: n.target.join(' '), summary: n.failureSummary?.split('\n').slice(0, 3).join(' '), html: n.html.slice(0, 160) })),
        }))
        .filter((v) => v.nodes.length > 0);
    },
    { fixed: FIXED_COLOURS, regionMatcher: REGION_MATCHER },
  );
  results.push(...(await topHeadingFindings(page)));
  const byImpact = Object.fromEntries(IMPACTS.map((impact) => [impact, 0]));
  for (const v of results) byImpact[v.impact] += v.nodes.length;
  log(`${state}: ${IMPACTS.map((impact) => `${byImpact[impact]} ${impact}`).join(', ')} (${Date.now() - started} ms)`);
  for (const v of results) {
    log(`  [${v.impact}] ${v.id}: ${v.help}`);
    for (const n of v.nodes.slice(0, REPORT_ONLY ? 50 : 8)) log(`      ${n.target} :: ${n.summary} :: ${n.html}`);
  }
  return byImpact;
}

/**
 * One top-level heading per view (axe only asks for at least one): the h1 elements a screen
 * reader sees, that is not hidden from it, visually hidden ones included.
 */
async function topHeadingFindings(page) {
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll('h1, [role="heading"][aria-level="1"]')]
      .filter((h) => !h.closest('[aria-hidden="true"], [hidden], [inert]') && getComputedStyle(h).display !== 'none' && getComputedStyle(h).visibility !== 'hidden')
      .map((h) => h.outerHTML.slice(0, 160)),
  );
  if (shown.length === 1) return [];
  const summary = shown.length === 0 ? 'no top-level heading' : `${shown.length} top-level headings`;
  return [
    {
      id: 'one-top-heading',
      impact: 'moderate',
      help: 'A view has exactly one top-level heading',
      nodes: shown.length === 0 ? [{ target: 'body', summary, html: '' }] : shown.map((html) => ({ target: 'h1', summary, html })),
    },
  ];
}

const pressed = (page, key) => page.keyboard.press(key);
const button = (page, name) => page.getByRole('button', { name, exact: true }).first();
const composerField = (page) => page.locator('[data-composer] [contenteditable="true"]').first();
const closeWith = (key) => async (page) => pressed(page, key);

/**
 * The states, in the order a user reaches them. `open` brings the state about from the
 * previous one; `close` returns to the channel.
 */
const STATES = [
  { name: 'home (first channel after sign-in)', open: async () => {} },
  { name: 'an open channel (général)', open: (page) => openChannel(page, 'général') },
  {
    name: 'the composer with the mention popup',
    open: async (page) => {
      await composerField(page).click();
      await page.keyboard.type('@');
      await page.locator('[role="listbox"]').first().waitFor({ timeout: 5_000 });
    },
    close: async (page) => {
      await pressed(page, 'Escape');
      await pressed(page, 'Backspace');
    },
  },
  {
    name: 'the settings dialog (profile)',
    open: async (page) => {
      await button(page, 'Paramètres').click();
      await page.getByRole('dialog').waitFor();
    },
  },
  {
    name: 'the settings dialog (preferences)',
    open: async (page) => {
      await page.getByRole('tab', { name: 'Préférences' }).click();
      await page.getByRole('switch').first().waitFor({ timeout: 5_000 });
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the status menu',
    open: async (page) => {
      await page.locator('[data-testid="navigation-rail"] button').last().click();
      await page.getByRole('menu').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the status editor',
    open: async (page) => {
      await page.locator('[data-testid="navigation-rail"] button').last().click();
      await page.getByRole('menuitem', { name: 'Mettre à jour le statut' }).click();
      await page.getByPlaceholder('Quel est votre statut ?').waitFor();
    },
    close: async (page) => {
      await pressed(page, 'Escape');
      await pressed(page, 'Escape');
    },
  },
  {
    name: 'the search dialog with results',
    open: async (page) => {
      await pressed(page, 'Control+k');
      await page.getByPlaceholder('Rechercher des messages, fichiers, personnes...').fill('gé');
      await page.locator('[data-search-row]').first().waitFor({ timeout: 5_000 });
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the channel details dialog',
    open: async (page) => {
      await button(page, 'Paramètres du canal').click();
      await page.getByRole('dialog').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the channel header menu',
    open: async (page) => {
      await button(page, 'Plus').click();
      await page.getByRole('menu').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the members panel',
    open: async (page) => {
      await page.locator('header button[aria-label^="Membres"]').click();
      await page.locator('[data-testid="side-panel"], aside').last().waitFor();
      await page.waitForTimeout(400);
    },
  },
  {
    name: 'the pins list',
    open: async (page) => {
      await button(page, 'Messages épinglés').click();
      await page.waitForTimeout(400);
    },
    close: async (page) => button(page, 'Messages épinglés').click(),
  },
  {
    name: 'a message row with its toolbar, reached with the arrow keys',
    open: async (page) => {
      await page.locator('[data-message-scroll]').focus();
      await pressed(page, 'ArrowDown');
      await page.locator('[data-message-id]:focus').waitFor();
    },
  },
  {
    name: 'the reaction picker',
    open: async (page) => {
      await page.locator('[data-message-id]:focus').getByRole('button', { name: 'Réagir' }).click();
      await page.getByRole('dialog', { name: 'Réactions' }).waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the user card',
    open: async (page) => {
      await page.locator('[data-message-id] button:has([role="img"])').last().click();
      await page.locator('[role="dialog"]').last().waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the sidebar context menu (Shift+F10 on a row)',
    open: async (page) => {
      await page.locator('[data-testid="sidebar"] a[aria-current="page"]').focus();
      await pressed(page, 'Shift+F10');
      await page.locator('[data-testid="sidebar"] [role="menu"]').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the composer: formatting bar',
    open: async (page) => button(page, 'Mise en forme').click(),
    close: async (page) => button(page, 'Masquer la mise en forme').click(),
  },
  {
    name: 'the composer: emoji picker',
    open: async (page) => {
      await button(page, 'Emoji').click();
      await page.getByPlaceholder('Search...').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the composer: attach menu',
    open: async (page) => {
      await button(page, 'Joindre un fichier').click();
      await page.getByRole('menuitem', { name: 'Choisir un document' }).waitFor();
    },
  },
  {
    name: 'the composer: document picker',
    open: async (page) => {
      await page.getByRole('menuitem', { name: 'Choisir un document' }).click();
      await page.getByPlaceholder('Rechercher des documents...').fill('Charte');
      await page.waitForTimeout(800);
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the composer: text snippet dialog',
    open: async (page) => {
      await button(page, 'Joindre un fichier').click();
      await page.getByRole('menuitem', { name: 'Extrait de texte' }).click();
      await page.getByRole('dialog').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the inline editor (Up arrow in the empty composer)',
    open: async (page) => {
      await composerField(page).click();
      await pressed(page, 'ArrowUp');
      await page.getByRole('textbox', { name: 'Modifier le message' }).waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the attachment preview',
    open: async (page) => {
      await page.locator('[data-message-id] button:has(img)', { hasText: 'Logo Velnix.png' }).last().click();
      await page.locator('[data-testid="attachment-preview"]').waitFor();
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the drafts page (a draft left in général)',
    open: async (page) => {
      await composerField(page).click();
      await page.keyboard.type('Brouillon laissé pour plus tard');
      // The draft reaches the store (and the sidebar's link) 500 ms after the last key.
      await page.waitForTimeout(800);
      await openChannel(page, 'produit');
      await page.getByRole('button', { name: /^Brouillons/ }).click({ timeout: 5_000 });
      await waitFor(async () => (await page.evaluate(() => location.hash)).includes('/drafts'), { what: 'the drafts page' });
      await page.waitForTimeout(300);
    },
    close: (page) => openChannel(page, 'général'),
  },
  { name: 'a channel with interactive blocks (démo-blocs)', open: (page) => openChannel(page, 'démo-blocs') },
  {
    name: 'the files tab',
    open: async (page) => {
      await page.getByRole('tab', { name: 'Documents' }).or(button(page, 'Documents')).first().click();
      await page.waitForTimeout(500);
    },
    close: async (page) => page.getByRole('tab', { name: 'Messages' }).or(button(page, 'Messages')).first().click(),
  },
  { name: 'a project channel (projet-refonte-site)', open: (page) => openChannel(page, 'projet-refonte-site') },
  {
    name: 'the projects tab',
    open: async (page) => {
      await page.getByRole('tab', { name: 'Projets' }).or(button(page, 'Projets')).first().click();
      await page.waitForTimeout(600);
    },
    close: async (page) => page.getByRole('tab', { name: 'Messages' }).or(button(page, 'Messages')).first().click(),
  },
  { name: 'a mission channel (Veille concurrentielle)', open: (page) => openChannel(page, 'Veille concurrentielle') },
  { name: 'a direct conversation with an agent (Aria)', open: (page) => openChannel(page, 'Aria') },
  {
    name: 'the unread page',
    open: async (page) => {
      await page.getByRole('button', { name: /^Messages non lus/ }).first().click();
      await waitFor(async () => (await page.evaluate(() => location.hash)).includes('/unread'), { what: 'the unread page' });
      await page.waitForTimeout(400);
    },
  },
  {
    name: 'the sidebar: direct messages',
    open: async (page) => button(page, 'Messages directs').click(),
  },
  {
    name: 'the sidebar: files',
    open: async (page) => button(page, 'Fichiers').click(),
  },
  {
    name: 'the sidebar: activity',
    open: async (page) => {
      await button(page, 'Activité').click();
      await page.waitForTimeout(600);
    },
    close: async (page) => button(page, 'Accueil').click(),
  },
  {
    name: 'the plus menu',
    open: async (page) => {
      await button(page, 'Créer').click();
      await page.getByRole('menu').waitFor({ timeout: 2_000 });
    },
    close: async (page) => button(page, 'Créer').click(),
  },
  {
    name: 'the new channel dialog',
    open: async (page) => {
      await button(page, 'Créer').click();
      await page.getByRole('menuitem', { name: 'Créer un canal' }).click({ timeout: 2_000 });
      await page.getByRole('dialog').waitFor({ timeout: 2_000 });
    },
    close: async (page) => button(page, 'Annuler').click(),
  },
  {
    name: 'the new project dialog',
    open: async (page) => {
      await button(page, 'Créer').click();
      await page.getByRole('menuitem', { name: 'Nouveau projet' }).click({ timeout: 2_000 });
      await page.getByRole('dialog').waitFor({ timeout: 2_000 });
      await page.waitForTimeout(500);
    },
    close: async (page) => button(page, 'Annuler').click(),
  },
  {
    name: 'the new direct message dialog with results',
    open: async (page) => {
      await button(page, 'Créer').click();
      await page.getByRole('menuitem', { name: 'Nouveau message' }).click({ timeout: 2_000 });
      await page.getByRole('dialog').waitFor({ timeout: 2_000 });
      await page.keyboard.type('ju');
      await page.waitForTimeout(800);
    },
    close: async (page) => button(page, 'Annuler').click(),
  },
  {
    name: 'the agents dialog',
    open: async (page) => {
      await button(page, 'Agents IA').click({ timeout: 2_000 });
      await page.getByRole('dialog').waitFor({ timeout: 2_000 });
    },
    close: closeWith('Escape'),
  },
  {
    name: 'the sign-in screen (after signing out)',
    open: async (page) => {
      await page.locator('[data-testid="navigation-rail"] button').last().click();
      await page.getByRole('menuitem', { name: 'Se déconnecter' }).click();
      await page.getByRole('button', { name: 'Se connecter', exact: true }).waitFor({ timeout: 10_000 });
    },
  },
];

async function main() {
  const { page } = await openWorld(group, work, distDir, devInstanceBinary, 'a11y-axe-secret');
  const totals = Object.fromEntries(IMPACTS.map((impact) => [impact, 0]));
  const failing = [];
  for (const state of STATES) {
    try {
      await state.open(page);
    } catch (error) {
      throw new Error(`could not reach "${state.name}": ${error.message}`);
    }
    await page.waitForTimeout(250);
    const found = await audit(page, state.name);
    for (const impact of IMPACTS) totals[impact] += found[impact];
    if (IMPACTS.some((impact) => found[impact] > 0)) failing.push(state.name);
    if (state.close) await state.close(page);
  }
  log(`states: ${STATES.length}, findings: ${IMPACTS.map((impact) => `${totals[impact]} ${impact}`).join(', ')}`);
  // Every state is audited before failing, so one run lists every view that needs work.
  if (!REPORT_ONLY) assert(failing.length === 0, `findings in: ${failing.join('; ')}`);
}

await runSuite({ main, log, group, work });
