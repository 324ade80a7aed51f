// Shared set-up for the UI unit tests (jsdom). jsdom lacks the layout calls the rich
// composer (ProseMirror) makes; any test drawing the real composer needs them, also
// after the test's own end when an editor transaction lands late.
import { beforeAll } from 'vitest';
import { installLayoutShims } from '../conversation/composer/testSupport';

installLayoutShims();

// The app loads the editor on demand; tests draw it at once, as the app does once it is in.
// After the test file's imports, so that its module mocks apply to the editor too.
beforeAll(async () => {
  const { editorModules } = await import('../conversation/composer/editorModules');
  await editorModules.load().catch(() => {});
});
