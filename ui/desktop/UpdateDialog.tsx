// The offer of a newer release, over the whole window.
import { useStore } from 'zustand';
import type { InstallMode, Updater, UpdaterState } from './updaterState';

type Shown = Pick<UpdaterState, 'status' | 'installMode' | 'version'>;

export function updateMessage({ status, installMode, version }: Shown): string {
  if (status === 'error') {
    return installMode === 'automatic'
      ? "L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application."
      : "Le téléchargement n'a pas pu être ouvert. Réessayez.";
  }
  if (status === 'downloading') return `Téléchargement de la version ${version} en cours…`;
  if (installMode === 'dmg-download') {
    return `La version ${version} d'Velnix est disponible. Téléchargez le DMG, puis remplacez Velnix dans Applications.`;
  }
  if (installMode === 'package-download') {
    return `La version ${version} d'Velnix est disponible. Téléchargez-la depuis la page de téléchargement, puis installez-la.`;
  }
  return `La version ${version} d'Velnix est prête à être installée.`;
}

const PRIMARY_LABELS: Record<InstallMode, string> = {
  'dmg-download': 'Télécharger le DMG',
  'package-download': 'Ouvrir la page de téléchargement',
  automatic: 'Installer et redémarrer',
};

export function UpdateDialog({ updater }: { updater: Updater }) {
  const status = useStore(updater, (s) => s.status);
  const version = useStore(updater, (s) => s.version);
  const installMode = useStore(updater, (s) => s.installMode);
  const progress = useStore(updater, (s) => s.progress);
  if (status === 'idle' || !version) return null;

  const { install, dismiss } = updater.getState();
  return (
    <div className="fixed inset-0 z-[2147483000] flex items-center justify-center bg-black/40" data-testid="update-dialog">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-dialog-title"
        className="bg-white text-gray-900 shadow-xl"
        style={{ width: 380, maxWidth: '90%', borderRadius: 12, padding: 24 }}
      >
        <h2 id="update-dialog-title" className="mb-2 text-base font-semibold">
          Nouvelle version disponible
        </h2>
        <p className="text-sm text-gray-600">{updateMessage({ status, installMode, version })}</p>
        {status === 'downloading' ? (
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={progress}
            className="mt-4 overflow-hidden rounded-full"
            style={{ height: 8, background: '#e5e7eb' }}
          >
            <div style={{ height: '100%', width: `${progress}%`, background: '#3b82f6', transition: 'width 0.2s' }} />
          </div>
        ) : (
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              onClick={dismiss}
              className="rounded-md px-3 py-1.5 text-sm text-gray-600 hover:bg-gray-100"
            >
              Plus tard
            </button>
            <button
              type="button"
              onClick={() => void install()}
              className="rounded-md bg-blue-500 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-600"
            >
              {status === 'error' ? 'Réessayer' : PRIMARY_LABELS[installMode]}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
