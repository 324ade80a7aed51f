import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installRealtimeSession } from './realtime/sessionWiring';
import { AppRoot } from './session/AppRoot';
import './conversation/register';
import './navigation/sidebar/register';
import './navigation/settings/register';

// Session services plug into the signed-in shell before the first render.
installRealtimeSession();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
