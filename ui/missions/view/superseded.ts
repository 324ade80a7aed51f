// Which of the shown questions the conversation has moved past, in one pass from the end
// (asking `isSuperseded` of each would walk the whole mission once per question), and kept
// up to date from the appended events alone while the list grows.
import { isRecord } from '../eventText';
import { appendedSince } from '../growth';
import type { MissionEvent } from '../types';

/** A message, a result or another question after a question's latest record supersedes it. */
const MOVES_ON: ReadonlySet<string> = new Set(['message', 'result', 'interaction']);

function interactionId(event: MissionEvent): string | undefined {
  if (event.type !== 'interaction' || !isRecord(event.interaction)) return undefined;
  const id = event.interaction.id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** The superseded ids among `ids`, and those that have a record in `events` at all. */
function scan(events: readonly MissionEvent[], ids: readonly string[]): { superseded: Set<string>; recorded: Set<string> } {
  const superseded = new Set<string>();
  const recorded = new Set<string>();
  const wanted = new Set(ids);
  let movedOn = false;
  for (let i = events.length - 1; i >= 0 && wanted.size > 0; i--) {
    const event = events[i];
    const id = interactionId(event);
    if (id !== undefined && wanted.delete(id)) {
      recorded.add(id);
      if (movedOn) superseded.add(id);
    }
    if (MOVES_ON.has(event.type)) movedOn = true;
  }
  return { superseded, recorded };
}

/** The ids among `ids` that `isSuperseded` flags. */
export function supersededIds(events: readonly MissionEvent[], ids: readonly string[]): Set<string> {
  return scan(events, ids).superseded;
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

/**
 * One per view: `supersededIds`, the same set while it does not change. Events appended
 * after the questions' records can only supersede them all at once; a new question record
 * (it moves its question's latest record) or other questions need a new pass.
 */
export function createSupersededMemo() {
  let last: { events: readonly MissionEvent[]; ids: readonly string[]; superseded: Set<string>; recorded: Set<string> } | undefined;
  return (events: readonly MissionEvent[], ids: readonly string[]): ReadonlySet<string> => {
    const appended = last && sameIds(last.ids, ids) ? appendedSince(last.events, events) : undefined;
    if (last && appended && !appended.some((event) => event.type === 'interaction')) {
      if (last.superseded.size < last.recorded.size && appended.some((event) => MOVES_ON.has(event.type))) {
        last = { ...last, superseded: new Set(last.recorded) };
      }
      last = { ...last, events };
      return last.superseded;
    }
    last = { events, ids, ...scan(events, ids) };
    return last.superseded;
  };
}
