import { defineConfig } from 'vitest/config';

// Runs against a real dev instance in node (no DOM): real sockets, real HTTP.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    environment: 'node',
    include: ['**/*.test.ts'],
    testTimeout: 180_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
