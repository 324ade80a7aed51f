// The application signed in to an instance, for suites and benchmarks: the real host
// through WebKitWebDriver, or the same UI files in Debian's Chromium with a stand-in host.
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { chromium } from 'playwright-core';
import { By, until } from 'selenium-webdriver';
import { START_URL, fakeBrowserDesktop, openHostSession, startWebDriver } from './harness.mjs';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';

/**
 * The real host under WebKitWebDriver, signed in. `compositing` false sets
 * WEBKIT_DISABLE_COMPOSITING_MODE=1. Answers { run(fn, ...args), driver, driverPid, close }.
 */
export async function openHost(group, hostBinary, devUrl, work, { compositing = false } = {}) {
  const env = fakeBrowserDesktop(mkdtempSync(join(work, 'desktop-')), join(work, 'browser.log'));
  if (compositing) delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  const driverUrl = await startWebDriver(group, env);
  const driverPid = group.pids?.at(-1);
  const driver = await openHostSession(driverUrl, hostBinary, devUrl);
  await driver.manage().setTimeouts({ script: 300_000 });
  await driver.get(START_URL);
  await (await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Se connecter"]')), 30_000)).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="app-frame"]')), 30_000, 'no application frame after sign-in');
  return {
    driver,
    driverPid,
    run: async (fn, ...args) => {
      const result = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         (${fn}).apply(null, Array.from(arguments).slice(0, -1)).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
        ...args,
      );
      if (result?.error) throw new Error(result.error);
      return result?.value;
    },
    close: () => driver.quit().catch(() => {}),
  };
}

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dir + sep) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// Stands in for the host in a plain browser: the loopback listener, the system browser
// (the authorization page is followed by the benchmark, which approves at once) and
// refusals for everything else, as a host without that capability would answer.
function standInHost({ devUrl, port }) {
  window.__VELNIX_DEV_INSTANCE_URL__ = devUrl;
  let callback = '';
  const handlers = {
    start_oauth_server: () => port,
    poll_oauth_callback: () => callback,
    'shell.open': async ({ path }) => {
      callback = await window.__benchFollowAuthorization(path);
      return null;
    },
    'window.is_focused': () => document.hasFocus(),
  };
  window.webkit = {
    messageHandlers: {
      velnix: {
        postMessage: async ({ cmd, args }) => {
          const handler = handlers[cmd];
          if (!handler) throw new Error(`operation not permitted: ${cmd}`);
          return handler(args ?? {});
        },
      },
    },
  };
}

async function followAuthorization(address, callbackPrefix) {
  let url = address;
  for (let hop = 0; hop < 5; hop += 1) {
    if (url.startsWith(callbackPrefix)) return url;
    const response = await fetch(url, { redirect: 'manual' });
    await response.text();
    const next = response.headers.get('location');
    if (!next) throw new Error(`authorization stopped at ${response.status} ${url}`);
    url = new URL(next, url).toString();
  }
  throw new Error('too many redirects');
}

/**
 * The UI files of `distDir` in Debian's Chromium (a visible window when a display is
 * set), signed in to the dev instance. Answers { run, browserPid, close }.
 */
export async function openChromium(distDir, devUrl, { width = 1200, height = 800 } = {}) {
  const server = await serve(distDir);
  const headless = !process.env.DISPLAY;
  const browserServer = await chromium.launchServer({
    executablePath: CHROMIUM,
    headless,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const browser = await chromium.connect(browserServer.wsEndpoint());
  const close = async () => {
    await browser.close().catch(() => {});
    await browserServer.close().catch(() => {});
    server.close();
  };
  try {
    const context = await browser.newContext({ viewport: { width, height } });
    const port = 45_000 + Math.floor(Math.random() * 1000);
    await context.exposeFunction('__benchFollowAuthorization', (address) => followAuthorization(address, `http://127.0.0.1:${port}/callback`));
    await context.addInitScript(standInHost, { devUrl, port });
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('[chromium page error]', error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.getByRole('button', { name: 'Se connecter', exact: true }).click({ timeout: 30_000 });
    await page.locator('[data-testid="app-frame"]').waitFor({ timeout: 30_000 });
    return {
      browserPid: browserServer.process().pid,
      headless,
      version: browser.version(),
      page,
      run: (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`),
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}
