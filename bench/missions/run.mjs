// Loads the TypeScript benchmark through Vite's module runner and runs it.
// Usage: node --expose-gc bench/missions/run.mjs
import { createServer } from 'vite';

const server = await createServer({
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: 'custom',
  optimizeDeps: { noDiscovery: true, include: [] },
});
try {
  const bench = await server.ssrLoadModule('/bench/missions/bench.ts');
  await bench.main();
} finally {
  await server.close();
}
