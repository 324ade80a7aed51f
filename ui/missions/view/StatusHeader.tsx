// The mission's status row: who, where the run stands, counters and the cancel / wake button.
import { AlertTriangle, Ban, Bot, LoaderCircle, Moon } from 'lucide-react';
import { isNeedsInput, statusLabel } from '../status';
import type { ContinuationPhase, LiveConnection } from '../trackerState';

export const ERRORS_TOOLTIP = "Voir le détail des erreurs dans l'Activité";

const PHASE_TEXT: Record<Exclude<ContinuationPhase, 'idle'>, string> = {
  requesting: 'Réveil de l’agent…',
  reconnecting: 'Connexion au nouveau run…',
  reconnect_failed: 'Reconnexion interrompue',
};

function pillColour(status: string | null): string {
  switch (status) {
    case 'done':
      return 'bg-emerald-100 text-emerald-700';
    case 'failed':
      return 'bg-red-100 text-red-700';
    case 'cancelled':
      return 'bg-gray-100 text-gray-600';
    case 'needs_input':
      return 'bg-amber-100 text-amber-700';
    default:
      return 'bg-indigo-100 text-indigo-700';
  }
}

// Each step of a turning spinner redraws the page (three spinners turning smoothly kept the
// web process drawing 60 frames a second for as long as the mission ran): twelve steps a
// turn draw twelve. While the window is in the background, the stylesheet pauses it.
const SPINNER_STEPS = { animationTimingFunction: 'steps(12, end)' } as const;

export function Spinner({ size = 12 }: { size?: number }) {
  return <LoaderCircle size={size} className="animate-spin" style={SPINNER_STEPS} data-testid="spinner" aria-hidden="true" />;
}

export function ErrorCountButton({ count, onOpen }: { count: number; onOpen: () => void }) {
  return (
    <button
      type="button"
      title={ERRORS_TOOLTIP}
      onClick={onOpen}
      className="inline-flex items-center gap-1 rounded bg-red-50 px-1.5 py-0.5 text-xs text-red-700 hover:bg-red-100"
    >
      <AlertTriangle size={12} aria-hidden="true" />
      {count} en erreur
    </button>
  );
}

export interface StatusHeaderProps {
  agentName?: string;
  status: string | null;
  active: boolean;
  dormant: boolean;
  waking: boolean;
  phase: ContinuationPhase;
  connection: LiveConnection;
  wide: boolean;
  toolCount: number;
  errorCount: number;
  eventCount: number;
  onShowErrors: () => void;
  onCancel: () => void;
  onWake: () => void;
}

export function StatusHeader(props: StatusHeaderProps) {
  const { agentName, status, active, dormant, waking, phase, connection, wide } = props;
  const asleep = dormant && !waking;
  const name = agentName?.trim();
  return (
    <div className="flex items-center gap-2 border-b border-gray-100 px-4 py-2" data-mission-header="">
      <div
        className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-white ${asleep ? 'bg-gray-400' : 'bg-indigo-500'}`}
        data-icon={asleep ? 'moon' : 'bot'}
      >
        {asleep ? <Moon size={14} aria-hidden="true" /> : <Bot size={14} aria-hidden="true" />}
      </div>
      <h2 className="truncate text-sm font-semibold text-gray-900">{name ? `Mission · ${name}` : 'Mission'}</h2>
      <span
        className={`inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ${pillColour(status)}`}
        data-status-pill=""
      >
        {active && !isNeedsInput(status) ? <Spinner /> : <span className="h-1.5 w-1.5 rounded-full bg-current" data-testid="dot" />}
        {status == null ? '…' : statusLabel(status)}
      </span>
      {phase !== 'idle' ? (
        <span className="inline-flex items-center gap-1 rounded-full bg-amber-100 px-2 py-0.5 text-xs text-amber-700">
          <Spinner />
          {PHASE_TEXT[phase]}
        </span>
      ) : dormant ? (
        <span className="inline-flex items-center gap-1 rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-600">
          <Moon size={12} aria-hidden="true" />
          Hors ligne
        </span>
      ) : connection === 'connected' && active ? (
        <span className="text-xs font-medium text-emerald-700">● live</span>
      ) : null}
      <div className="ml-auto flex items-center gap-2">
        {wide && (
          <>
            <span className="text-xs text-gray-500" title="Appels d'outils" data-tool-count="">
              {props.toolCount}
            </span>
            {props.errorCount > 0 && <ErrorCountButton count={props.errorCount} onOpen={props.onShowErrors} />}
            <span className="text-xs text-gray-500" title="Événements du run" data-event-count="">
              {props.eventCount}
            </span>
          </>
        )}
        {active && (
          <button
            type="button"
            onClick={props.onCancel}
            className="inline-flex items-center gap-1 rounded-md border border-gray-200 px-2 py-1 text-xs text-gray-700 hover:bg-gray-50"
          >
            <Ban size={12} aria-hidden="true" />
            Annuler
          </button>
        )}
        {asleep && (
          <button
            type="button"
            onClick={props.onWake}
            className="inline-flex items-center gap-1 rounded-md bg-indigo-600 px-2 py-1 text-xs font-medium text-white hover:bg-indigo-700"
          >
            <Moon size={12} aria-hidden="true" />
            Réveiller
          </button>
        )}
      </div>
    </div>
  );
}
