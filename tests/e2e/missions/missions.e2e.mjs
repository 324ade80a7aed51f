// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the real
// dev instance as Camille, following a mission that the instance's scripted agent runs: events
// arrive live, a question is answered and the run resumes, the live connection is dropped in
// the middle of a run without losing or doubling an event, a finished mission restarts when
// Camille writes in its channel, a dormant one is woken and its new run followed, and a run
// is cancelled.
//   node tests/e2e/missions/missions.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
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
} from '../lib/harness.mjs';

const [hostBinary, devInstanceBinary] = process.argv.slice(2).map((p) => resolve(p));
const ADMIN_SECRET = 'e2e-admin-missions';
// Steps of the scripted agent while it plays on its own (ms per step).
const PACE_MS = 150;

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-missions-'));
const group = processGroup();
const { log, check } = reporter('e2e-missions');

// ---- page scripts (run inside the webview) ----

/** What the mission view shows: status, events counted, narrative texts, open questions. */
const VIEW_STATE = `
  const view = document.querySelector('[data-mission-view]');
  if (!view) return null;
  const text = (css) => view.querySelector(css)?.textContent.trim() ?? null;
  return {
    status: text('[data-status-pill]'),
    events: Number(text('[data-event-count]') ?? NaN),
    entries: [...view.querySelectorAll('[data-entry]')].map((e) => e.getAttribute('data-entry') + ':' + e.textContent.trim()),
    interactions: [...view.querySelectorAll('[data-interaction]')].map((e) => e.getAttribute('data-interaction')),
    overlay: !!view.querySelector('[data-waking-overlay]'),
    live: view.querySelector('[data-mission-header]')?.textContent.includes('● live') ?? false,
    answered: view.querySelector('[data-narrative]')?.textContent.includes('Réponse envoyée à l’agent.') ?? false,
  };`;

/** Clicks the first button inside `scope` whose text or label is exactly `text`. */
const CLICK_TEXT = `
  const [scopeCss, text] = arguments;
  const scope = document.querySelector(scopeCss);
  if (!scope) return false;
  const hit = [...scope.querySelectorAll('button')].find(
    (b) => !b.disabled && (b.textContent.trim() === text || b.getAttribute('aria-label') === text),
  );
  if (!hit) return false;
  hit.click();
  return true;`;

/** The sidebar's mission groups and the status dot of one mission channel. */
const SIDEBAR = `
  const dot = document.querySelector('a[href*="' + arguments[0] + '"] [data-testid="mission-dot"]');
  return {
    groups: [...document.querySelectorAll('[data-group] > button')].map((b) => b.getAttribute('title')),
    dot: dot?.getAttribute('title') ?? null,
  };`;

const COMPOSER_FIELD = '[data-mission-composer] [contenteditable="true"]';

async function main() {
  const env = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);
  const { users } = await admin('GET', '/admin/users');
  const camille = users.find((u) => u.username === 'camille');
  const aria = users.find((u) => u.username === 'aria');
  // Moves only when told to, until the pace is set.
  const mission = await admin('POST', '/admin/missions', {
    title: 'Mission de bout en bout',
    agent_id: aria.id,
    member_ids: [camille.id],
    asks: ['confirm'],
    site_url: 'https://e2e.demo.velnix.local',
    pace_ms: 0,
    brief: 'Fais le point sur nos concurrents.',
  });
  const path = `/admin/missions/${mission.id}`;
  const server = () => admin('GET', path);
  const advance = (steps) => admin('POST', `${path}/advance?steps=${steps}`);
  const pace = (ms) => admin('POST', `${path}/pace`, { pace_ms: ms });

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  const view = () => driver.executeScript(VIEW_STATE);
  const until_ = (what, predicate, timeout = 15_000) =>
    driver.wait(async () => predicate(await view()), timeout, what).catch(async (error) => {
      log('view:', JSON.stringify(await view()), 'server:', JSON.stringify(await server()));
      throw error;
    });
  /** Every event the server stored is shown once: the view counts exactly the server's events. */
  const allEventsShown = async (what) => {
    const { events_seq: stored } = await server();
    await until_(`${what}: ${stored} events`, (v) => v?.events === stored);
    const { entries } = await view();
    assert(new Set(entries).size === entries.length, `an entry is shown twice: ${JSON.stringify(entries)}`);
  };
  const sidebar = () => driver.executeScript(SIDEBAR, mission.channel_id);
  const click = (scope, text) => driver.wait(() => driver.executeScript(CLICK_TEXT, scope, text), 10_000, `no "${text}" to click`);

  try {
    await signIn(driver);
    await driver.executeScript(`window.location.hash = '#/channels/${mission.channel_id}'`);
    await until_('the mission view', (v) => v?.status === 'En file');

    await check('the running mission shows its events as they arrive', async () => {
      await until_('the live connection', (v) => v.live);
      await advance(4);
      await until_('running', (v) => v.status === 'En cours');
      await allEventsShown('after four steps');
      await advance(6);
      await until_('the first agent message', (v) => v.entries.some((e) => e.includes('je passe à la collecte des sources')));
      await allEventsShown('after ten steps');
      await saveScreenshot(driver, 'mission-live');
    });

    await check('the sidebar groups the missions by workspace', async () => {
      const { groups } = await sidebar();
      for (const name of ['Marketing', 'Produit', 'Sans espace de travail'])
        assert(groups.includes(name), `no group "${name}" in ${JSON.stringify(groups)}`);
    });

    await check('answering the question resumes the mission; the sidebar follows its status', async () => {
      const asked = await advance(1000);
      assert(asked.status === 'needs_input', `server status ${asked.status}`);
      await until_('the question card', (v) => v.status === 'En attente de vous' && v.interactions.length === 1);
      await driver.wait(async () => (await sidebar()).dot === 'needs_input', 10_000, 'the sidebar dot never showed needs_input');
      await click('[data-interaction]', 'Oui');
      await until_('the resumed run', (v) => v.status === 'En cours' && v.interactions.length === 0);
      await until_('the answer line', (v) => v.answered);
      assert((await server()).status === 'running', 'the server did not resume the mission');
      await driver.wait(async () => (await sidebar()).dot === 'running', 10_000, 'the sidebar dot never showed running');
    });

    await check('dropping the live connection mid-run loses no event and doubles none', async () => {
      await pace(PACE_MS);
      const before = (await server()).events_seq;
      await until_('some events played', (v) => v.events >= before + 3);
      const { dropped } = await admin('POST', `${path}/drop`);
      assert(dropped >= 1, 'no live connection to drop');
      await until_('the end of the run', (v) => v.status === 'Terminé', 30_000);
      await allEventsShown('after the drop');
      assert((await server()).status === 'done', 'the run did not end');
      await until_('the result card', (v) => v.entries.some((e) => e.includes('Résultat de la mission')));
    });

    await check('writing in a finished mission restarts it in a new run', async () => {
      const { run_id: ended } = await server();
      const field = await driver.wait(until.elementLocated(By.css(COMPOSER_FIELD)), 10_000);
      await driver.executeScript('arguments[0].focus()', field);
      await field.sendKeys('Ajoute aussi les prix de 2025.');
      await field.sendKeys(Key.ENTER);
      await driver.wait(async () => (await server()).run_id !== ended, 15_000, 'no new run on the server');
      await until_('the new run ended', (v) => v.status === 'Terminé' && !v.overlay, 30_000);
      await until_('the request in the story', (v) => v.entries.some((e) => e.includes('Ajoute aussi les prix de 2025.')));
      await allEventsShown('after the restart');
    });

    await check('waking a dormant mission follows its new run', async () => {
      const { run_id: ended } = await server();
      await click('[data-mission-header]', 'Réveiller');
      await driver.wait(async () => (await server()).run_id !== ended, 15_000, 'no new run on the server');
      await until_('the woken run ended', (v) => v.status === 'Terminé' && !v.overlay, 30_000);
      await allEventsShown('after the wake');
    });

    await check('cancelling ends the run', async () => {
      await pace(0);
      await click('[data-mission-header]', 'Réveiller');
      await until_('an active run', (v) => v.status !== 'Terminé' && !v.overlay);
      await click('[data-mission-header]', 'Annuler');
      await until_('the cancelled status', (v) => v.status === 'Annulé');
      assert((await server()).status === 'cancelled', 'the server did not cancel');
      await allEventsShown('after the cancel');
      await saveScreenshot(driver, 'mission-cancelled');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

await runSuite({ main, log, group, work });
