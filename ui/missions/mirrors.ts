// The mission channel's own messages, turned into events, lend the narrative their times and
// sender names; while the mission stream yields nothing they form the narrative alone.
import { eventText } from './eventText';
import { buildNarrative } from './narrative';
import { displayName, isUserSide, stripSenderPrefix } from './senders';
import type { MissionEvent, NarrativeEntry } from './types';

interface MirrorMark {
  at: unknown;
  by: unknown;
}

// Mirrors are matched on the same side only: an agent's "ok" must not borrow the name of a
// person who also wrote "ok" (that would turn the agent's message into the person's).
function matchKey(event: MissionEvent, text: string): string {
  return `${isUserSide(event) ? 'user' : 'agent'}\u0000${text}`;
}

/**
 * Lends mirror times and names to events given in list order: each event takes the first
 * mirror not yet taken with the same text (and side).
 */
export function mirrorMatcher(mirrors: readonly MissionEvent[]): (event: MissionEvent) => MissionEvent {
  const queues = new Map<string, MirrorMark[]>();
  for (const mirror of mirrors) {
    const text = eventText(mirror).trim();
    if (!text) continue;
    const key = matchKey(mirror, text);
    const queue = queues.get(key);
    const mark = { at: mirror.at, by: mirror.by };
    if (queue) queue.push(mark);
    else queues.set(key, [mark]);
  }
  return (event) => {
    const text = eventText(event).trim();
    const mark = text ? queues.get(matchKey(event, text))?.shift() : undefined;
    if (!mark) return event;
    const merged: MissionEvent = { ...event };
    if (!merged.at && typeof mark.at === 'string') merged.at = mark.at;
    const by = displayName(event.by) ?? displayName(mark.by) ?? event.by;
    if (by == null) delete merged.by;
    else merged.by = by;
    return merged;
  };
}

function attachMirrors(events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): MissionEvent[] {
  const attach = mirrorMatcher(mirrors);
  return events.map((event) => attach(event));
}

/**
 * The entries with each source event replaced by its merged version; a source is merged
 * once, at its first entry, in entry order. `merged` remembers the sources already merged.
 */
export function withMergedSources(
  entries: readonly NarrativeEntry[],
  attach: (event: MissionEvent) => MissionEvent,
  merged: Map<MissionEvent, MissionEvent>,
): NarrativeEntry[] {
  return entries.map((entry) => {
    let event = merged.get(entry.event);
    if (!event) {
      event = attach(entry.event);
      merged.set(entry.event, event);
    }
    return { ...entry, event };
  });
}

/** The events with times and sender names taken from the channel's mirror events. */
export function mergeMirrors(events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): MissionEvent[] {
  const stripped = events.map(stripSenderPrefix);
  if (stripped.length === 0) return [...mirrors];
  if (mirrors.length === 0) return stripped;
  return attachMirrors(stripped, mirrors);
}

/** The narrative the mission view shows. */
export function buildMissionNarrative(
  events: readonly MissionEvent[],
  mirrors: readonly MissionEvent[],
): NarrativeEntry[] {
  const narrative = buildNarrative(events.map(stripSenderPrefix));
  if (narrative.length === 0) return buildNarrative(mirrors);
  if (mirrors.length === 0) return narrative;
  return withMergedSources(narrative, mirrorMatcher(mirrors), new Map());
}
