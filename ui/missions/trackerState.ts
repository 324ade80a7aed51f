// What the mission run view reads from its tracker, and the values derived from it.
import type { TransportState } from '../realtime/transport';
import { appendedSince, touchesNone } from './growth';
import { pendingInteractions } from './interactions';
import { latestTodos } from './plan';
import type { Interaction, MissionEvent, PlanItem } from './types';

/** "idle" before any live subscription, then the transport's own states. */
export type LiveConnection = TransportState;

export type ContinuationPhase = 'idle' | 'requesting' | 'reconnecting' | 'reconnect_failed';

export interface MissionRunState {
  missionId: string | null;
  /** Every event taken in so far, of all runs, in arrival order. */
  events: readonly MissionEvent[];
  runId: string | null;
  status: string | null;
  connection: LiveConnection;
  loading: boolean;
  error: string | null;
  interactionError: string | null;
  wakeError: string | null;
  continuationPhase: ContinuationPhase;
  continuationError: string | null;
  dismissed: ReadonlySet<string>;
  // Derived, recomputed only when their inputs change.
  todos: readonly PlanItem[];
  pendingInteractions: readonly Interaction[];
}

export type MissionRunFields = Omit<MissionRunState, 'todos' | 'pendingInteractions'>;

export function initialRunState(missionId: string | null): MissionRunState {
  return {
    missionId,
    events: [],
    runId: null,
    status: null,
    connection: 'idle',
    loading: missionId !== null,
    error: null,
    interactionError: null,
    wakeError: null,
    continuationPhase: 'idle',
    continuationError: null,
    dismissed: new Set(),
    todos: [],
    pendingInteractions: [],
  };
}

/** The next state, keeping derived values (as the same objects) whose inputs did not change. */
export function nextRunState(previous: MissionRunState, changes: Partial<MissionRunFields>): MissionRunState {
  const next: MissionRunState = { ...previous, ...changes };
  const appended = appendedSince(previous.events, next.events);
  if (!touchesNone(appended, PLAN_TYPES)) next.todos = latestTodos(next.events);
  const sameFilter = next.runId === previous.runId && next.dismissed === previous.dismissed;
  if (!sameFilter || !touchesNone(appended, INTERACTION_TYPES)) {
    next.pendingInteractions = pendingInteractions(next.events, next.runId, next.dismissed);
  }
  return next;
}

const PLAN_TYPES: ReadonlySet<string> = new Set(['todos']);
const INTERACTION_TYPES: ReadonlySet<string> = new Set(['interaction', 'interaction_resolved']);
