import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['ui/**/*.test.{ts,tsx}'],
    setupFiles: ['ui/test/setup.ts'],
    restoreMocks: true,
  },
});
