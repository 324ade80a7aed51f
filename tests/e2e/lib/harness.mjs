// Shared harness of the end-to-end suites: child processes and their cleanup, waits,
// a desktop whose default browser is the stand-in, the dev instance and a WebDriver session
// on the real host.
import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, until } from 'selenium-webdriver';

export const START_URL = 'app://main/index.html';
const FAKE_BROWSER = fileURLToPath(new URL('./fakeBrowser.mjs', import.meta.url));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor(check, { timeout = 10000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** Resolves once `url` answers at all (any status). */
export async function waitForHttp(url, ms) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      await fetch(url);
      return;
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

/** Resolves with the match once the child's stdout holds `pattern`; rejects if it exits first. */
export function waitForLine(child, pattern, ms) {
  return new Promise((res, rej) => {
    let text = '';
    const timer = setTimeout(() => rej(new Error(`no ${pattern} within ${ms} ms: ${text}`)), ms);
    child.stdout.on('data', (d) => {
      text += d;
      const match = text.match(pattern);
      if (match) {
        clearTimeout(timer);
        res(match);
      }
    });
    child.once('exit', (code) => rej(new Error(`exited with ${code}: ${text}`)));
  });
}

/** Children started for a suite, stopped together (last started first) at the end. */
export function processGroup() {
  const children = [];
  return {
    start(command, args, env) {
      const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
      children.push(child);
      child.stderr.on('data', (d) => process.env.E2E_VERBOSE && process.stderr.write(d));
      return child;
    },
    async stopAll() {
      for (const child of children.reverse()) child.kill('SIGTERM');
      children.length = 0;
      await new Promise((r) => setTimeout(r, 300));
    },
  };
}

/**
 * A desktop under `work` whose default http(s) handler is the stand-in browser, which
 * records each address it opens in `browserLog`. Answers the environment to run in.
 */
export function fakeBrowserDesktop(work, browserLog) {
  const data = join(work, 'data');
  const config = join(work, 'config');
  mkdirSync(join(data, 'applications'), { recursive: true });
  mkdirSync(config, { recursive: true });
  writeFileSync(
    join(data, 'applications', 'velnix-e2e-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=velnix e2e browser',
      `Exec=${process.execPath} ${FAKE_BROWSER} ${browserLog} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=velnix-e2e-browser.desktop\nx-scheme-handler/https=velnix-e2e-browser.desktop\n',
  );
  return {
    ...process.env,
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: join(work, 'cache'),
    XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  };
}

/** Starts the dev instance on a free port with `args` and answers its address once it listens. */
export async function startDevInstance(group, binary, args, env) {
  const port = await freePort();
  const child = group.start(binary, ['--port', String(port), ...args], env);
  await waitForLine(child, /listening on (http:\/\/127\.0\.0\.1:\d+)/, 15_000);
  return `http://127.0.0.1:${port}`;
}

/**
 * Starts the dev instance on fresh demo data in `work`, where camille is approved without a
 * browser; answers its address and a control client holding `secret`.
 */
export async function startDemoInstance(group, binary, work, secret, env) {
  const devUrl = await startDevInstance(
    group,
    binary,
    ['--data', join(work, 'instance.sqlite'), '--seed', 'demo', '--auto-approve=camille', '--admin-secret', secret],
    env,
  );
  return { devUrl, admin: adminClient(devUrl, secret) };
}

/** Starts WebKitWebDriver on a free loopback port and answers its address once it answers. */
export async function startWebDriver(group, env) {
  const port = await freePort();
  group.start('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], env);
  const url = `http://127.0.0.1:${port}`;
  await waitForHttp(`${url}/status`, 10_000);
  return url;
}

/** A selenium session on the host, pointed at the dev instance. */
export function openHostSession(driverUrl, hostBinary, devUrl) {
  return new Builder()
    .usingServer(driverUrl)
    .withCapabilities({
      browserName: 'velnix',
      'webkitgtk:browserOptions': { binary: hostBinary, args: ['--automation', `--dev-instance-url=${devUrl}`] },
    })
    .build();
}

/** Calls the dev instance's control interface with its secret; answers the parsed JSON. */
export function adminClient(devUrl, secret) {
  return async (method, path, body) => {
    const response = await fetch(devUrl + path, {
      method,
      headers: { 'X-Admin-Secret': secret, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}

/** Opens the start page, presses "Se connecter" and waits for the application frame. */
export async function signIn(driver, noFrame = 'no application frame after sign-in') {
  await driver.get(START_URL);
  const button = await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 20_000);
  await button.click();
  await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000, noFrame);
}

/** Saves a screenshot of the window as `<name>.png` when E2E_SCREENSHOTS names a folder. */
export async function saveScreenshot(driver, name) {
  if (!process.env.E2E_SCREENSHOTS) return;
  mkdirSync(process.env.E2E_SCREENSHOTS, { recursive: true });
  writeFileSync(join(process.env.E2E_SCREENSHOTS, `${name}.png`), await driver.takeScreenshot(), 'base64');
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

/** `log` prefixed with the suite's name, and `check` timing and reporting one named check. */
export function reporter(name) {
  const log = (...parts) => console.log(`[${name}]`, ...parts);
  // E2E_ONLY=<regular expression> runs only the checks whose titles match (while working on one).
  const only = process.env.E2E_ONLY ? new RegExp(process.env.E2E_ONLY) : null;
  const check = async (title, body) => {
    if (only && !only.test(title)) return log(`skip ${title}`);
    const started = Date.now();
    await body();
    log(`ok   ${title} (${Date.now() - started} ms)`);
  };
  return { log, check };
}

/**
 * Runs a suite's `main`, reports the outcome, stops its children, removes `work` (kept with
 * E2E_KEEP) and exits 1 on failure.
 */
export async function runSuite({ main, log, group, work, onFailure = () => {} }) {
  let failed = false;
  try {
    await main();
    log('all checks passed');
  } catch (error) {
    failed = true;
    log('FAILED:', error?.stack ?? error);
    onFailure();
  } finally {
    await group.stopAll();
    if (!process.env.E2E_KEEP) rmSync(work, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

/**
 * Starts the host itself (not through WebDriver) with its remote inspector on a free port,
 * so that WebDriver sessions can attach to it, also after it has restarted itself (the
 * restarted image inherits the same address). Answers { child, inspector }.
 */
export async function startInspectableHost(group, binary, args, env) {
  const inspector = `127.0.0.1:${await freePort()}`;
  const child = group.start(binary, ['--automation', ...args], { ...env, WEBKIT_INSPECTOR_SERVER: inspector });
  return { child, inspector };
}

/**
 * A WebKitWebDriver attached to the running host at `inspector` and a selenium session on it.
 * Answers { driver, stop }: stop ends the driver process only, since ending the session
 * would close the host's window (and so the host).
 */
export async function attachHostSession(group, inspector, env) {
  const port = await freePort();
  const child = group.start('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', `--target=${inspector}`], env);
  const url = `http://127.0.0.1:${port}`;
  await waitForHttp(`${url}/status`, 10_000);
  // The host's inspector may still be starting (after a restart): retry the session.
  const driver = await waitFor(
    () =>
      new Builder()
        .usingServer(url)
        .withCapabilities({ browserName: 'velnix' })
        .build()
        .catch(() => null),
    { timeout: 30_000, interval: 300, what: `a WebDriver session on the host at ${inspector}` },
  );
  return {
    driver,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    },
  };
}
