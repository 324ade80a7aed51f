// Who an event is, so that snapshots and live delivery never show it twice.
import type { MissionEvent } from './types';

/** Sequenced events are named by the server's `seq`; zero and empty do not count. */
export function sequenceOf(event: MissionEvent): string | undefined {
  const { seq } = event;
  if (typeof seq === 'number') return Number.isFinite(seq) && seq !== 0 ? String(seq) : undefined;
  if (typeof seq === 'string') return seq !== '' ? seq : undefined;
  return undefined;
}

// Keys are ordered by code unit: a total order, so equal events always give equal texts
// (a locale collation can rank two different keys as equal and keep them in arrival order).
function sortedKeys(_key: string, value: unknown): unknown {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return value;
  const record = value as Record<string, unknown>;
  const sorted: Record<string, unknown> = Object.create(null) as Record<string, unknown>;
  for (const key of Object.keys(record).sort()) sorted[key] = record[key];
  return sorted;
}

/**
 * The event as JSON with its keys sorted at every depth, without `run_id` and `at`: the
 * same event delivered by a snapshot and live, or stamped with a receive time, matches.
 */
export function canonicalForm(event: MissionEvent): string {
  // A bare object, so that a "__proto__" key stays an ordinary key.
  const rest: Record<string, unknown> = Object.create(null) as Record<string, unknown>;
  for (const key of Object.keys(event)) {
    if (key !== 'run_id' && key !== 'at') rest[key] = event[key];
  }
  return JSON.stringify(rest, sortedKeys);
}

export function sequencedIdentity(seq: string): string {
  return `seq:${seq}`;
}

/** An unsequenced event's identity: its canonical form and which occurrence of it this is. */
export function unsequencedIdentity(form: string, occurrence: number): string {
  return `legacy:${form}:${occurrence}`;
}

/** The identity of an event; `occurrence` only matters for unsequenced events (default 1). */
export function eventIdentity(event: MissionEvent, occurrence = 1): string {
  const seq = sequenceOf(event);
  return seq !== undefined ? sequencedIdentity(seq) : unsequencedIdentity(canonicalForm(event), occurrence);
}
