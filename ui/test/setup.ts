// Shared set-up for the UI unit tests (jsdom). jsdom lacks the layout calls the rich
// composer (ProseMirror) makes; any test drawing the real composer needs them, also
// after the test's own end when an editor transaction lands late.
import { beforeAll } from 'vitest';
import { installLayoutShims } from '../conversation/composer/testSupport';

installLayoutShims();

// The app loads some views' code on demand; tests draw them at once, as the app does once
// it is in. After the test file's imports: only what it uses loads, with its module mocks.
beforeAll(async () => {
  const { loadDefinedModules } = await import('../session/lazyModules');
  await loadDefinedModules();
});
