// The mission narrative of a view, kept up to date as events are appended: a live event
// adds its own entries instead of costing a rebuild over the whole mission. A full rebuild
// happens only when an appended event changes earlier entries (a result repeating the agent
// message before it, a delivery of a reply shown as prepared), for another list or new mirrors.
import { appendedSince, touchesNone } from './growth';
import { mirrorMatcher, withMergedSources } from './mirrors';
import {
  buildNarrative,
  deliveredKey,
  deliveredReplies,
  eventEntries,
  isRepeatedAnswer,
  preparedReplyKey,
} from './narrative';
import { stripSenderPrefix } from './senders';
import type { MissionEvent, NarrativeEntry } from './types';

/** The only types that make narrative entries (or, like `result`, drop the message before them). */
const NARRATIVE_TYPES: ReadonlySet<string> = new Set(['message', 'result', 'email', 'pulse_reply', 'interaction_resolved']);

/** One per view: equals `buildMissionNarrative`, and is the same array while nothing changed it. */
export function createMissionNarrativeMemo() {
  let lastEvents: readonly MissionEvent[] | undefined;
  let lastMirrors: readonly MissionEvent[] | undefined;
  let narrative: NarrativeEntry[] = [];
  /** False while the mission events yield no entry and the narrative is the mirrors alone. */
  let fromEvents = false;
  let delivered = new Set<string>();
  const prepared = new Set<string>();
  let attach: ((event: MissionEvent) => MissionEvent) | undefined;
  let merged = new Map<MissionEvent, MissionEvent>();

  function entriesOf(events: readonly MissionEvent[], offset: number): NarrativeEntry[] {
    const entries: NarrativeEntry[] = [];
    events.forEach((event, k) => entries.push(...eventEntries(event, offset + k, events[k + 1], delivered)));
    for (const entry of entries) {
      const key = preparedReplyKey(entry);
      if (key) prepared.add(key);
    }
    return entries;
  }

  function rebuild(events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): void {
    const stripped = events.map(stripSenderPrefix);
    delivered = deliveredReplies(stripped);
    prepared.clear();
    const entries = entriesOf(stripped, 0);
    fromEvents = entries.length > 0;
    attach = fromEvents && mirrors.length > 0 ? mirrorMatcher(mirrors) : undefined;
    merged = new Map();
    if (!fromEvents) narrative = buildNarrative(mirrors);
    else narrative = attach ? withMergedSources(entries, attach, merged) : entries;
  }

  /** Adds the entries of appended events; false when earlier entries would change. */
  function extend(previous: readonly MissionEvent[], appended: readonly MissionEvent[]): boolean {
    if (!fromEvents) return false;
    const added = appended.map(stripSenderPrefix);
    const last = previous.length > 0 ? stripSenderPrefix(previous[previous.length - 1]) : undefined;
    if (last && isRepeatedAnswer(last, added[0])) return false;
    for (const event of added) {
      const key = deliveredKey(event);
      if (key && prepared.has(key)) return false;
      if (key) delivered.add(key);
    }
    const entries = entriesOf(added, previous.length);
    if (entries.length > 0) {
      narrative = [...narrative, ...(attach ? withMergedSources(entries, attach, merged) : entries)];
    }
    return true;
  }

  return (events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): NarrativeEntry[] => {
    const appended =
      lastEvents !== undefined && mirrors === lastMirrors ? appendedSince(lastEvents, events) : undefined;
    if (!touchesNone(appended, NARRATIVE_TYPES) && !(appended && lastEvents && extend(lastEvents, appended))) {
      rebuild(events, mirrors);
    }
    lastEvents = events;
    lastMirrors = mirrors;
    return narrative;
  };
}
