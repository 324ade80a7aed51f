// Builds a small page with Vite into a temporary directory, serves it on
// loopback and opens Debian's Chromium on it through playwright-core.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

function serve(dir, onUnknown) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dir + sep) || !existsSync(file)) {
      onUnknown(path);
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

/**
 * Opens the page of pageDir in a fresh headless Chromium. onUnknown receives
 * every path the page asked for that the build does not hold.
 */
export async function openPage(pageDir, { onUnknown = () => {} } = {}) {
  const work = mkdtempSync(join(tmpdir(), 'velnix-page-'));
  const outDir = join(work, 'dist');
  let server;
  let context;
  const close = async () => {
    await context?.close().catch(() => {});
    server?.close();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    await build({
      configFile: false,
      root: pageDir,
      base: '/',
      logLevel: 'warn',
      plugins: [react()],
      build: { outDir, emptyOutDir: true, sourcemap: false },
    });
    server = await serve(outDir, onUnknown);
    context = await chromium.launchPersistentContext(join(work, 'profile'), {
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const page = context.pages()[0] ?? (await context.newPage());
    return { context, page, origin: `http://127.0.0.1:${server.address().port}`, close };
  } catch (err) {
    await close();
    throw err;
  }
}
