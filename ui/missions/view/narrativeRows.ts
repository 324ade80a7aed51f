// The rows the narrative draws, for the windowing of long lists: a day separator before an
// entry that starts a new day, then the entry. Entries that show nothing make no row (an
// empty row is never measured and would keep an estimated height). Each entry's rows are
// kept per entry and reused while the entry and the one before it stay the same objects,
// so a live event builds rows for its own entries only (a day test reads two dates).
import { isSameDay, timeLabel } from '../display';
import type { NarrativeEntry } from '../types';
import { createContinuesMemo } from './continuesMemo';

export type NarrativeRow =
  | { type: 'day'; key: string; at: unknown }
  // "message" in the windowing's terms: a row of content, the kind the view is anchored on.
  | { type: 'message'; key: string; entry: NarrativeEntry; index: number; continues: boolean; grouped: boolean };

export function entryKey(entry: NarrativeEntry): string {
  return `${entry.sourceIndex}-${entry.part}-${entry.event.seq ?? ''}`;
}

function hasTime(time: unknown): boolean {
  return timeLabel(time) !== '';
}

interface Known {
  previous: NarrativeEntry | undefined;
  index: number;
  agentName: string | null | undefined;
  rows: readonly NarrativeRow[];
}

function rowsOfEntry(
  entry: NarrativeEntry,
  previous: NarrativeEntry | undefined,
  index: number,
  continues: boolean,
): NarrativeRow[] {
  const key = entryKey(entry);
  if (entry.kind === 'interaction_resolved') return [{ type: 'message', key, entry, index, continues: false, grouped: true }];
  if (entry.body.trim() === '') return [];
  const at = entry.event.at;
  const newDay = hasTime(at) && (!previous || !hasTime(previous.event.at) || !isSameDay(at, previous.event.at));
  const row: NarrativeRow = { type: 'message', key, entry, index, continues, grouped: continues };
  return newDay ? [{ type: 'day', key: `day-${key}`, at }, row] : [row];
}

/** Whether `next` is `previous` with entries appended (entries are kept as the same objects). */
function extends_(previous: readonly NarrativeEntry[], next: readonly NarrativeEntry[]): boolean {
  const last = previous.length - 1;
  return next.length >= previous.length && (last < 0 || (next[0] === previous[0] && next[last] === previous[last]));
}

/** One per view: the rows of a narrative, the same array while neither it nor the agent's name changed. */
export function createNarrativeRowsMemo() {
  const continuesOf = createContinuesMemo();
  const known = new WeakMap<NarrativeEntry, Known>();
  let last: { narrative: readonly NarrativeEntry[]; agentName: string | null | undefined; rows: NarrativeRow[] } | undefined;
  return (narrative: readonly NarrativeEntry[], agentName: string | null | undefined): NarrativeRow[] => {
    if (last && last.narrative === narrative && last.agentName === agentName) return last.rows;
    // Entries appended to the last narrative leave the rows before them as they were.
    const kept = last && last.agentName === agentName && extends_(last.narrative, narrative) ? last : undefined;
    const rows: NarrativeRow[] = kept ? kept.rows.slice() : [];
    for (let index = kept ? kept.narrative.length : 0; index < narrative.length; index++) {
      const entry = narrative[index];
      const previous = index > 0 ? narrative[index - 1] : undefined;
      let hit = known.get(entry);
      if (!hit || hit.previous !== previous || hit.index !== index || hit.agentName !== agentName) {
        hit = { previous, index, agentName, rows: rowsOfEntry(entry, previous, index, continuesOf(entry, previous, agentName)) };
        known.set(entry, hit);
      }
      for (const row of hit.rows) rows.push(row);
    }
    last = { narrative, agentName, rows };
    return rows;
  };
}
