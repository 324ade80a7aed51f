// Taking snapshot and live events into one list, each event once, each with a run id.
import { ownRunId } from './eventText';
import { canonicalForm, sequenceOf, unsequencedIdentity } from './identity';
import { opensRun } from './status';
import type { DedupState, MissionEvent } from './types';

/** Integer sequence numbers as they are stored in `DedupState.identities`. */
const INTEGER = /^-?[1-9]\d{0,14}$/;

/**
 * How a sequenced event is named in `DedupState.identities`: a number when its sequence is
 * an integer (a long mission holds thousands; a number takes no memory of its own), else its
 * `sequencedIdentity` text. Numbers and texts never collide, nor with unsequenced identities.
 */
function storedIdentity(seq: string): string | number {
  return INTEGER.test(seq) ? Number(seq) : `seq:${seq}`;
}

/** Prefix of the run id given to unlabelled events that precede the current run in a snapshot. */
export const HISTORICAL_BEFORE = 'historical-before:';

/**
 * Where the snapshot's run begins: the first event of that run, else the last unlabelled
 * status event that opens a run, else the start.
 */
export function currentRunStart(events: readonly MissionEvent[], runId: string | null | undefined): number {
  if (runId) {
    const first = events.findIndex((event) => ownRunId(event) === runId);
    if (first >= 0) return first;
  }
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type === 'status' && ownRunId(event) === undefined && opensRun(event.status as string)) return i;
  }
  return 0;
}

/**
 * Appends the snapshot's events not taken in yet. Fetching the same snapshot again adds
 * nothing; the current list itself comes back when nothing was added.
 */
export function mergeSnapshot(
  current: readonly MissionEvent[],
  snapshot: readonly MissionEvent[],
  runId: string | null | undefined,
  state: DedupState,
): readonly MissionEvent[] {
  const start = currentRunStart(snapshot, runId);
  const occurrences = new Map<string, number>();
  const added: MissionEvent[] = [];
  snapshot.forEach((event, index) => {
    let identity: string | number;
    const seq = sequenceOf(event);
    if (seq !== undefined) {
      identity = storedIdentity(seq);
    } else {
      const form = canonicalForm(event);
      const occurrence = (occurrences.get(form) ?? 0) + 1;
      occurrences.set(form, occurrence);
      if (occurrence > (state.unsequencedCounts.get(form) ?? 0)) state.unsequencedCounts.set(form, occurrence);
      identity = unsequencedIdentity(form, occurrence);
    }
    if (state.identities.has(identity)) return;
    state.identities.add(identity);
    added.push(withRunId(event, attributedRun(event, index, start, runId), state));
  });
  return added.length === 0 ? current : [...current, ...added];
}

function attributedRun(
  event: MissionEvent,
  index: number,
  start: number,
  runId: string | null | undefined,
): string | undefined {
  const own = ownRunId(event);
  if (own !== undefined) return own;
  // Without a run to name, an unlabelled event stays unlabelled rather than inventing one.
  if (!runId) return undefined;
  return index >= start ? runId : `${HISTORICAL_BEFORE}${runId}`;
}

/** The one text kept for a run id: JSON.parse makes a copy of the id in every event. */
function sharedRunId(state: DedupState, runId: string): string {
  const kept = state.runIds.get(runId);
  if (kept !== undefined) return kept;
  state.runIds.set(runId, runId);
  return runId;
}

// Events keep their values: one that already names its run is kept as it came (a copy of
// each event of a long snapshot would double what the merge allocates), its id swapped for
// the equal text every event of that run shares — a long mission would hold thousands.
function withRunId(event: MissionEvent, runId: string | undefined, state: DedupState): MissionEvent {
  if (runId === undefined) return event;
  const shared = sharedRunId(state, runId);
  if (runId !== event.run_id) return { ...event, run_id: shared };
  event.run_id = shared;
  return event;
}

/** Notes a live event's identity; false when it was taken in already. */
function takeInLive(event: MissionEvent, state: DedupState): boolean {
  const seq = sequenceOf(event);
  let identity: string | number;
  if (seq !== undefined) {
    identity = storedIdentity(seq);
  } else {
    const form = canonicalForm(event);
    const occurrence = (state.unsequencedCounts.get(form) ?? 0) + 1;
    state.unsequencedCounts.set(form, occurrence);
    identity = unsequencedIdentity(form, occurrence);
  }
  if (state.identities.has(identity)) return false;
  state.identities.add(identity);
  return true;
}

/**
 * Appends one live event unless it was taken in already. An unsequenced event counts as the
 * next occurrence of its form, after every occurrence a snapshot or earlier live event showed.
 */
export function appendLiveEvent(
  current: readonly MissionEvent[],
  event: MissionEvent,
  assumedRunId: string,
  state: DedupState,
): readonly MissionEvent[] {
  return appendLiveEvents(current, [event], assumedRunId, state);
}

/**
 * `appendLiveEvent` of each event in turn, copying the list once for all of them (a long
 * mission's list is large); the current list itself comes back when none was new.
 */
export function appendLiveEvents(
  current: readonly MissionEvent[],
  events: readonly MissionEvent[],
  assumedRunId: string,
  state: DedupState,
): readonly MissionEvent[] {
  const added: MissionEvent[] = [];
  for (const event of events) {
    if (takeInLive(event, state)) added.push(withRunId(event, ownRunId(event) ?? assumedRunId, state));
  }
  return added.length === 0 ? current : [...current, ...added];
}
