// Event lists only grow while a mission is shown (merges append and keep every earlier event
// as the same object). Values derived from a long list are kept when the events appended
// since cannot change them, so one live event does not cost a pass over the whole mission.
import type { MissionEvent } from './types';

/** The events appended to `previous` to make `next`, or undefined when `next` is another list. */
export function appendedSince(
  previous: readonly MissionEvent[],
  next: readonly MissionEvent[],
): readonly MissionEvent[] | undefined {
  if (next === previous) return [];
  if (next.length < previous.length) return undefined;
  const last = previous.length - 1;
  if (last >= 0 && (next[0] !== previous[0] || next[last] !== previous[last])) return undefined;
  return next.slice(previous.length);
}

/** True when none of the appended events is of one of `types`. */
export function touchesNone(appended: readonly MissionEvent[] | undefined, types: ReadonlySet<string>): boolean {
  return appended !== undefined && !appended.some((event) => types.has(event.type));
}
