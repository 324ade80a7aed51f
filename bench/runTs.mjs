// Loads a TypeScript benchmark module through Vite's module runner and runs its `main`.
import { createServer } from 'vite';

export async function runTypeScriptBench(modulePath) {
  const server = await createServer({
    configFile: false,
    logLevel: 'error',
    server: { middlewareMode: true, hmr: false, ws: false },
    appType: 'custom',
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  try {
    const bench = await server.ssrLoadModule(modulePath);
    await bench.main();
  } finally {
    await server.close();
  }
}
