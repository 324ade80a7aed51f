import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './session/AppRoot';
import { setShellModulesLoader } from './session/shellModules';
import { loadShellModules } from './shellLoader';
import { installWindowActivity } from './windowActivity';

setShellModulesLoader(loadShellModules);

installWindowActivity();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
