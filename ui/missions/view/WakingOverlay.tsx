// Covers the mission while it restarts: progress, or the failed connection with a retry.
import { AlertTriangle } from 'lucide-react';
import type { ContinuationPhase } from '../trackerState';
import { Spinner } from './StatusHeader';

export interface WakingOverlayProps {
  phase: Exclude<ContinuationPhase, 'idle'>;
  continuationError: string | null;
  onRetry: () => void;
}

export function WakingOverlay({ phase, continuationError, onRetry }: WakingOverlayProps) {
  return (
    <div className="absolute inset-0 z-20 flex items-center justify-center bg-white/70" data-waking-overlay="">
      {phase === 'reconnect_failed' ? (
        <div className="flex flex-col items-center gap-2 text-sm text-gray-700">
          <AlertTriangle size={20} className="text-amber-500" aria-hidden="true" />
          <p>{continuationError || 'La connexion au nouveau run a échoué.'}</p>
          <button
            type="button"
            onClick={onRetry}
            className="rounded-md bg-indigo-600 px-3 py-1.5 text-xs font-medium text-white hover:bg-indigo-700"
          >
            Réessayer la connexion
          </button>
        </div>
      ) : (
        <div className="flex items-center gap-2 text-sm text-gray-700">
          <Spinner size={16} />
          {phase === 'requesting' ? 'Réveil de l’agent en cours…' : 'Connexion au nouveau run…'}
        </div>
      )}
    </div>
  );
}
