// Which of the shown questions the conversation has moved past, in one pass from the end
// (asking `isSuperseded` of each would walk the whole mission once per question).
import { isRecord } from '../eventText';
import type { MissionEvent } from '../types';

/** A message, a result or another question after a question's latest record supersedes it. */
const MOVES_ON: ReadonlySet<string> = new Set(['message', 'result', 'interaction']);

function interactionId(event: MissionEvent): string | undefined {
  if (event.type !== 'interaction' || !isRecord(event.interaction)) return undefined;
  const id = event.interaction.id;
  return typeof id === 'string' && id !== '' ? id : undefined;
}

/** The ids among `ids` that `isSuperseded` flags. */
export function supersededIds(events: readonly MissionEvent[], ids: readonly string[]): Set<string> {
  const superseded = new Set<string>();
  const wanted = new Set(ids);
  let movedOn = false;
  for (let i = events.length - 1; i >= 0 && wanted.size > 0; i--) {
    const event = events[i];
    const id = interactionId(event);
    if (id !== undefined && wanted.delete(id) && movedOn) superseded.add(id);
    if (MOVES_ON.has(event.type)) movedOn = true;
  }
  return superseded;
}
