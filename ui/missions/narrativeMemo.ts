// The mission narrative, rebuilt only when an event that can change it arrived.
import { appendedSince, touchesNone } from './growth';
import { buildMissionNarrative } from './mirrors';
import type { MissionEvent, NarrativeEntry } from './types';

/** The only types that make narrative entries (or, like `result`, drop the message before them). */
const NARRATIVE_TYPES: ReadonlySet<string> = new Set(['message', 'result', 'email', 'pulse_reply', 'interaction_resolved']);

/** One per view: answers the previous narrative (same array) while nothing relevant was appended. */
export function createMissionNarrativeMemo() {
  let lastEvents: readonly MissionEvent[] | undefined;
  let lastMirrors: readonly MissionEvent[] | undefined;
  let lastNarrative: NarrativeEntry[] = [];
  return (events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): NarrativeEntry[] => {
    const unchanged =
      lastEvents !== undefined && mirrors === lastMirrors && touchesNone(appendedSince(lastEvents, events), NARRATIVE_TYPES);
    if (!unchanged) lastNarrative = buildMissionNarrative(events, mirrors);
    lastEvents = events;
    lastMirrors = mirrors;
    return lastNarrative;
  };
}
