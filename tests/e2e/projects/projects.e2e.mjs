// End to end: the real host under Xvfb, driven through WebKitWebDriver, signed in to the real
// dev instance. A project is created from the "Nouveau projet" dialog with a demo agent,
// whose plan message is drawn without its blocks; the plan is approved from the ticket panel,
// the project paused and started again, and the project bar follows the tickets live until
// the project is completed, without the page reloading. "Annuler" ends the demo's running
// project, which then shows among the finished ones of the projects tab.
//   node tests/e2e/projects/projects.e2e.mjs HOST_BINARY DEV_INSTANCE_BINARY
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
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
const ADMIN_SECRET = 'e2e-admin-projects';

const work = mkdtempSync(join(tmpdir(), 'velnix-e2e-projects-'));
const group = processGroup();
const { log, check } = reporter('e2e-projects');

// ---- page scripts (run inside the webview) ----

/** Sets a React-controlled field's value as typing would. */
const TYPE_INTO = `
  const [field, text] = arguments;
  field.focus();
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));`;

const HEADER_NAME = `return document.querySelector('header h2')?.textContent ?? null;`;

/** What the project bar shows, or null without one. */
const BAR = `
  const bar = document.querySelector('[data-testid="project-bar"]');
  if (!bar) return null;
  const text = (id) => bar.querySelector('[data-testid="' + id + '"]')?.textContent ?? null;
  return {
    tone: bar.getAttribute('data-tone'),
    text: bar.textContent,
    count: text('project-bar-count'),
    percent: text('project-bar-percent'),
    pulsing: bar.querySelector('[data-testid="project-bar-icon"]').getAttribute('class').includes('animate-pulse'),
    expanded: bar.getAttribute('aria-expanded') === 'true',
  };`;

/** Clicks the first button inside `scope` whose text is exactly `text`. */
const CLICK_TEXT = `
  const [scopeCss, text] = arguments;
  const scope = scopeCss ? document.querySelector(scopeCss) : document;
  const hit = scope && [...scope.querySelectorAll('button, [role="tab"]')].find((b) => b.textContent.trim() === text);
  if (!hit) return false;
  hit.click();
  return true;`;

/** The finished projects of the projects tab: their outcome mark, a space and their text. */
const HISTORY = `
  return [...document.querySelectorAll('[data-testid="completed-project"]')].map(
    (card) => card.querySelector('[data-outcome]').getAttribute('data-outcome') + ' ' + card.textContent,
  );`;

/** The row of a message: whether it is drawn, with its blocks or not. */
const MESSAGE_ROW = `
  const row = document.querySelector('[data-message-id="' + arguments[0] + '"]');
  return row ? { text: row.textContent, blocks: row.querySelectorAll('[data-blocks]').length } : null;`;

async function main() {
  const env = fakeBrowserDesktop(work, join(work, 'browser.log'));
  const { devUrl, admin } = await startDemoInstance(group, devInstanceBinary, work, ADMIN_SECRET, env);

  const driverUrl = await startWebDriver(group, env);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  try {
    await signIn(driver);
    // Set once; a reload of the page would drop it.
    await driver.executeScript('window.__sameProjectsPage = true');

    let channelId;
    await check('a project created from the "Nouveau projet" dialog opens with the agent\'s plan, drawn without its blocks', async () => {
      await driver.findElement(By.css('[aria-label="Créer"]')).click();
      await driver.wait(() => driver.executeScript(CLICK_TEXT, null, 'Nouveau projet'), 5_000, 'no "Nouveau projet" in the plus menu');
      const dialog = await driver.wait(until.elementLocated(By.css('[data-testid="new-project-dialog"]')), 5_000, 'no project dialog');
      const agent = await driver.wait(until.elementLocated(By.css('[data-testid="new-project-dialog"] [role="radio"]')), 10_000, 'no agent to choose');
      await agent.click();
      await driver.executeScript(TYPE_INTO, await dialog.findElement(By.css('#new-project-name')), 'projet-e2e');
      await driver.executeScript(TYPE_INTO, await dialog.findElement(By.css('#new-project-description')), 'Préparer le lancement du site');
      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[data-testid="new-project-dialog"]', 'Créer le projet'), 5_000, 'no "Créer le projet"');
      await driver.wait(async () => (await driver.executeScript(HEADER_NAME)) === 'projet-e2e', 15_000, 'the project channel never opened');
      channelId = (await driver.executeScript('return window.location.hash')).split('/').pop();
      const plan = await waitForPlan(admin, channelId);
      assert(plan.blocks?.length > 0, 'the plan message came without blocks: nothing to hide');
      const row = await driver.wait(() => driver.executeScript(MESSAGE_ROW, plan.id), 15_000, 'the plan message is not drawn');
      assert(row.blocks === 0, 'the plan message shows its blocks');
    });

    let projectId;
    const serverStatus = async () => (await admin('GET', `/admin/projects?channel_id=${channelId}`)).projects.at(-1).status;
    await check('the bar waits for approval; the panel approves the plan, pauses and resumes the project', async () => {
      const bar = await driver.wait(() => driver.executeScript(BAR), 15_000, 'no project bar');
      assert(bar.tone === 'amber' && bar.text.includes("En attente d'approbation"), `bar before approval: ${JSON.stringify(bar)}`);
      await driver.findElement(By.css('[data-testid="project-bar"]')).click();
      await driver.wait(until.elementLocated(By.css('[data-testid="project-panel"] [data-testid="ticket-row"]')), 5_000, 'no tickets in the panel');
      await saveScreenshot(driver, 'plan-pending');
      // Approved projects stand still until the pace is set below.
      await admin('POST', '/admin/projects/pace?ms=0');
      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[data-testid="project-panel"]', 'Approuver'), 5_000, 'no "Approuver"');
      await driver.wait(async () => (await driver.executeScript(BAR))?.tone === 'indigo', 15_000, 'the bar never left the approval state');
      projectId = (await admin('GET', `/admin/projects?channel_id=${channelId}`)).projects.at(-1).id;

      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[data-testid="project-panel"]', 'Pause'), 5_000, 'no "Pause"');
      await waitFor(async () => (await serverStatus()) === 'paused', { what: 'the project paused on the server' });
      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[data-testid="project-panel"]', 'Pause'), 5_000, 'no "Pause" on the paused project');
      await waitFor(async () => (await serverStatus()) === 'in_progress', { what: 'the project running again' });
    });

    await check('the bar follows the tickets to completed, green and still, without reloading', async () => {
      await admin('POST', `/admin/projects/${projectId}/pace?ms=150`);
      const seen = new Set();
      await driver.wait(
        async () => {
          const bar = await driver.executeScript(BAR);
          if (bar?.percent) seen.add(bar.percent);
          return bar?.tone === 'green';
        },
        60_000,
        'the project never completed',
      );
      const bar = await driver.executeScript(BAR);
      assert(bar.percent === '100%' && !bar.pulsing, `completed bar: ${JSON.stringify(bar)}`);
      assert(seen.size >= 2, `the bar showed only ${[...seen].join(', ')} on the way`);
      assert(await driver.executeScript('return window.__sameProjectsPage === true'), 'the page was reloaded');
      const panelButtons = await driver.findElements(By.css('[data-testid="project-actions"]'));
      assert(panelButtons.length === 0, 'a completed project still offers buttons');
      await saveScreenshot(driver, 'project-completed');
    });

    await check('"Annuler" ends a running project, whose bar goes a few seconds later; the projects tab lists it with the history', async () => {
      const { channels } = await admin('GET', '/admin/channels');
      const board = channels.find((c) => c.name === 'Tableau de bord commercial');
      await driver.executeScript(`window.location.hash = '#/channels/${board.id}'`);
      await driver.wait(async () => (await driver.executeScript(BAR))?.tone === 'indigo', 15_000, 'no running project in the board channel');
      await driver.findElement(By.css('[data-testid="project-bar"]')).click();
      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[data-testid="project-panel"]', 'Annuler'), 5_000, 'no "Annuler"');
      const clicked = Date.now();
      await driver.wait(async () => (await driver.executeScript(BAR)) === null, 10_000, 'the cancelled project kept its bar');
      const lingered = Date.now() - clicked;
      assert(lingered >= 2000, `the bar went after ${lingered} ms, not after the 3 s of a finished project`);
      await driver.wait(() => driver.executeScript(CLICK_TEXT, '[role="tablist"]', 'Projets'), 5_000, 'no "Projets" tab');
      await driver.wait(async () => (await driver.executeScript(HISTORY)).length > 0, 10_000, 'the projects tab lists no finished project');
      const history = await driver.executeScript(HISTORY);
      const cancelled = history.find((row) => row.includes('Tableau de bord du premier trimestre'));
      assert(cancelled?.startsWith('failed '), `the cancelled project in the history: ${JSON.stringify(history)}`);
      assert(history.some((row) => row.startsWith('completed ')), `no completed project in the history: ${JSON.stringify(history)}`);
      await saveScreenshot(driver, 'projects-tab');
    });
  } finally {
    await driver.quit().catch(() => {});
  }
}

/** The agent's plan message of the channel, once posted. */
async function waitForPlan(admin, channelId) {
  const deadline = Date.now() + 15_000;
  for (;;) {
    const { messages } = await admin('GET', `/admin/channels/${channelId}/messages`);
    const plan = messages.find((m) => m.metadata?.type === 'project_plan');
    if (plan) return plan;
    if (Date.now() > deadline) throw new Error('the agent posted no plan');
    await new Promise((r) => setTimeout(r, 200));
  }
}

await runSuite({ main, log, group, work });
