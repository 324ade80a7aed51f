// Minimal client for WebKitWebDriver's HTTP API (W3C WebDriver), driving the real host.
import { spawn } from 'node:child_process';
import { freePort, waitFor } from './harness.mjs';

/** Starts WebKitWebDriver with `env` (inherited by the app it launches). */
export async function startDriver(env) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    // The app's own diagnostics arrive here too.
    if (process.env.VELNIX_E2E_VERBOSE) process.stderr.write(chunk);
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      try {
        return (await fetch(`${base}/status`)).ok;
      } catch {
        return false;
      }
    },
    { what: `WebKitWebDriver on ${port} (${stderr})` },
  );
  return {
    base,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    },
  };
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

export async function newSession(driver, binary, args = []) {
  const value = await call(driver.base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'velnix',
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
      },
    },
  });
  const base = `${driver.base}/session/${value.sessionId}`;
  return {
    go: (url) => call(base, 'POST', '/url', { url }),
    run: (script, args = []) => call(base, 'POST', '/execute/sync', { script, args }),
    runAsync: (script, args = []) => call(base, 'POST', '/execute/async', { script, args }),
    find: async (css) => {
      const found = await call(base, 'POST', '/element', { using: 'css selector', value: css });
      return Object.values(found)[0];
    },
    click: (element) => call(base, 'POST', `/element/${element}/click`, {}),
    screenshot: async () => Buffer.from(await call(base, 'GET', '/screenshot'), 'base64'),
    close: () => call(base, 'DELETE', ''),
    /** Sends {cmd, args} through the page's bridge: {ok: value} or {error: text}. */
    invoke: (cmd, args = {}) =>
      call(base, 'POST', '/execute/async', {
        script: `const done = arguments[arguments.length - 1];
          window.webkit.messageHandlers.velnix.postMessage({ cmd: arguments[0], args: arguments[1] })
            .then((value) => done({ ok: value === undefined ? null : value }),
                  (error) => done({ error: String(error && error.message !== undefined ? error.message : error) }));`,
        args: [cmd, args],
      }),
  };
}
