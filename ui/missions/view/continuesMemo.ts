// Whether each narrative entry continues the one before it, kept per entry: the narrative
// keeps its entries as the same objects while it grows, so a redraw for one live event
// compares only the new entries instead of every pair of a long mission (each comparison
// reads two dates).
import { continuesPrevious } from '../display';
import type { NarrativeEntry } from '../types';

interface Known {
  previous: NarrativeEntry | undefined;
  agentName: string | null | undefined;
  value: boolean;
}

export function createContinuesMemo() {
  const known = new WeakMap<NarrativeEntry, Known>();
  return (entry: NarrativeEntry, previous: NarrativeEntry | undefined, agentName: string | null | undefined): boolean => {
    const hit = known.get(entry);
    if (hit && hit.previous === previous && hit.agentName === agentName) return hit.value;
    const value = continuesPrevious(entry.event, previous?.event, agentName);
    known.set(entry, { previous, agentName, value });
    return value;
  };
}
