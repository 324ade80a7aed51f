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

function attachMirrors(events: readonly MissionEvent[], mirrors: readonly MissionEvent[]): MissionEvent[] {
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
  return events.map((event) => {
    const text = eventText(event).trim();
    const mark = text ? queues.get(matchKey(event, text))?.shift() : undefined;
    if (!mark) return event;
    const merged: MissionEvent = { ...event };
    if (!merged.at && typeof mark.at === 'string') merged.at = mark.at;
    const by = displayName(event.by) ?? displayName(mark.by) ?? event.by;
    if (by == null) delete merged.by;
    else merged.by = by;
    return merged;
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
  const sources: MissionEvent[] = [];
  const seen = new Set<MissionEvent>();
  for (const entry of narrative) {
    if (!seen.has(entry.event)) {
      seen.add(entry.event);
      sources.push(entry.event);
    }
  }
  const merged = attachMirrors(sources, mirrors);
  const mergedOf = new Map(sources.map((source, i) => [source, merged[i]]));
  return narrative.map((entry) => ({ ...entry, event: mergedOf.get(entry.event) ?? entry.event }));
}
