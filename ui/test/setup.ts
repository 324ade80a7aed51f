// Shared set-up for the UI unit tests (jsdom). jsdom lacks the layout calls the rich
// composer (ProseMirror) makes; any test drawing the real composer needs them, also
// after the test's own end when an editor transaction lands late.
import { installLayoutShims } from '../conversation/composer/testSupport';

installLayoutShims();
