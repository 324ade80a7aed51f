import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hasHost, invokeHost } from './bridge';
import { installMemoryRelease } from './bridge/memoryRelease';
import { AppRoot } from './session/AppRoot';
import { setShellModulesLoader } from './session/shellModules';
import { loadShellModules } from './shellLoader';
import { installWindowActivity } from './windowActivity';

setShellModulesLoader(loadShellModules);

installWindowActivity();
if (hasHost()) installMemoryRelease(window, { release: () => invokeHost('webview.release_memory') });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
