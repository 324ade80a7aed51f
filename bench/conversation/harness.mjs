// Builds the conversation page (React + Tailwind) into a temporary directory, serves it
// on loopback and opens Debian's Chromium on it through playwright-core.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const PAGE_DIR = fileURLToPath(new URL('./page', import.meta.url));

function serve(dir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(dir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(dir + sep) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

export async function openConversationPage({ width = 1280, height = 800 } = {}) {
  const work = mkdtempSync(join(tmpdir(), 'velnix-conversation-'));
  const outDir = join(work, 'dist');
  let server;
  let browser;
  const close = async () => {
    await browser?.close().catch(() => {});
    server?.close();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    await build({
      configFile: false,
      root: PAGE_DIR,
      base: '/',
      logLevel: 'warn',
      plugins: [react(), tailwindcss()],
      build: { outDir, emptyOutDir: true, sourcemap: false, minify: !process.env.NO_MINIFY, chunkSizeWarningLimit: 4000 },
    });
    server = await serve(outDir);
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    });
    const page = await browser.newPage({ viewport: { width, height } });
    page.on('pageerror', (error) => console.error('[page error]', error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => typeof window.__open === 'function');
    return { browser, page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
