// The agent's open questions, and whether the conversation has moved past one.
import { isRecord, ownRunId } from './eventText';
import type { Interaction, MissionEvent } from './types';

function interactionOf(event: MissionEvent): Interaction | undefined {
  if (event.type !== 'interaction' || !isRecord(event.interaction)) return undefined;
  const record = event.interaction as Interaction;
  return typeof record.id === 'string' && record.id !== '' ? record : undefined;
}

function isOpen(interaction: Interaction): boolean {
  return interaction.status == null || interaction.status === 'pending';
}

/**
 * The interactions to show: open, not answered, not hidden by the user. Those of the current
 * run win; the earlier runs' ones show only while the current run has none.
 */
export function pendingInteractions(
  events: readonly MissionEvent[],
  currentRunId: string | null | undefined,
  dismissed: ReadonlySet<string>,
): Interaction[] {
  if (!currentRunId) return [];
  const resolved = new Set<string>();
  // A later record of the same interaction replaces the earlier one in its first place.
  const byId = new Map<string, Interaction>();
  for (const event of events) {
    if (event.type === 'interaction_resolved' && typeof event.id === 'string') {
      resolved.add(event.id);
      continue;
    }
    const interaction = interactionOf(event);
    if (!interaction) continue;
    const runId = ownRunId(event) ?? interaction.run_id ?? undefined;
    byId.set(interaction.id, runId === undefined ? { ...interaction } : { ...interaction, run_id: runId });
  }
  const open = [...byId.values()].filter(
    (interaction) => !resolved.has(interaction.id) && !dismissed.has(interaction.id) && isOpen(interaction),
  );
  const ofCurrentRun = open.filter((interaction) => interaction.run_id === currentRunId);
  return ofCurrentRun.length > 0 ? ofCurrentRun : open;
}

const MOVES_ON = new Set(['message', 'result', 'interaction']);

/**
 * True when a message, result or other question followed the interaction. Counted from the
 * interaction's latest record, so a re-sent record of the same question does not count.
 */
export function isSuperseded(events: readonly MissionEvent[], interactionId: string): boolean {
  let last = -1;
  events.forEach((event, index) => {
    if (interactionOf(event)?.id === interactionId) last = index;
  });
  if (last < 0) return false;
  for (let i = last + 1; i < events.length; i++) {
    if (MOVES_ON.has(events[i].type)) return true;
  }
  return false;
}
