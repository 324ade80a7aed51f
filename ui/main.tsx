import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// Minimal entry: the loading screen until the application root takes over.
function LoadingScreen() {
  return (
    <div className="relative flex h-full items-center justify-center">
      <div data-drag-region className="absolute inset-x-0 top-0 h-8" />
      <p className="text-sm text-gray-500">Chargement...</p>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <LoadingScreen />
  </StrictMode>,
);
