// Builds the UI files with the conversation frame registered into OUT_DIR.
//   node tests/e2e/conversation/buildUi.mjs OUT_DIR
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { build } from 'vite';

const outDir = process.argv[2];
if (!outDir) throw new Error('usage: buildUi.mjs OUT_DIR');
await build({
  configFile: false,
  root: fileURLToPath(new URL('./app', import.meta.url)),
  base: '/',
  publicDir: fileURLToPath(new URL('../../../assets/public', import.meta.url)),
  logLevel: 'warn',
  plugins: [react(), tailwindcss()],
  build: { outDir, emptyOutDir: true, assetsDir: 'assets', sourcemap: false, chunkSizeWarningLimit: 4000 },
});
