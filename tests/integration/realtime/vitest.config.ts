import { resolve } from 'node:path';
import { defineConfig } from 'vitest/config';

// Runs against a real dev instance in node (no DOM): real sockets, real HTTP.
export default defineConfig({
  cacheDir: resolve(import.meta.dirname, '../../../node_modules/.vite'),
  test: {
    root: import.meta.dirname,
    environment: 'node',
    include: ['**/*.test.ts'],
    testTimeout: 180_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
