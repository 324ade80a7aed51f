import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './session/AppRoot';
import { setShellModulesLoader } from './session/shellModules';
import { installWindowActivity } from './windowActivity';

// What the signed-in shell draws, with its session services. Loaded on demand so the first
// paint does not wait for it: add shell registrations here, not as static imports.
setShellModulesLoader(() =>
  Promise.all([
    import('./realtime/sessionWiring').then(({ installRealtimeSession }) => installRealtimeSession()),
    import('./conversation/register'),
    import('./navigation/sidebar/register'),
    import('./navigation/settings/register'),
    import('./desktop/sessionWiring').then(({ installDesktopSession }) => installDesktopSession()),
  ]),
);

installWindowActivity();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
