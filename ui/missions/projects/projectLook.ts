// How a project and its tickets look: colours, percentages, counts and which buttons show.
import type { ProjectProgress, Ticket } from '../../api/types';

export type Tone = 'green' | 'amber' | 'indigo' | 'grey' | 'red';

/** Whole percentage of finished tickets; 0 for a project without tickets. */
export function progressPercent(progress: ProjectProgress | null | undefined): number {
  const done = progress?.done ?? 0;
  const total = progress?.total ?? 0;
  return total > 0 ? Math.round((done * 100) / total) : 0;
}

/** "done/total" of a project's tickets. */
export function progressText(progress: ProjectProgress | null | undefined): string {
  return `${progress?.done ?? 0}/${progress?.total ?? 0}`;
}

/** "done/total" of a ticket's sub-tickets, or nothing when it has none. */
export function subtaskCount(ticket: Ticket): string | null {
  const subtasks = ticket.subtasks ?? [];
  if (subtasks.length === 0) return null;
  return `${subtasks.filter((s) => s.status === 'done').length}/${subtasks.length}`;
}

/** The project bar's colour: green once completed, amber while awaiting approval. */
export function barTone(status: string): Tone {
  if (status === 'completed') return 'green';
  if (status === 'pending_approval') return 'amber';
  return 'indigo';
}

const BADGE_TONES: Record<string, Tone> = {
  pending_approval: 'amber',
  active: 'indigo',
  open: 'indigo',
  in_progress: 'indigo',
  paused: 'grey',
  completed: 'green',
  failed: 'red',
  archived: 'grey',
};

/** The status badge's colour in the projects tab. */
export function badgeTone(status: string): Tone {
  return Object.hasOwn(BADGE_TONES, status) ? BADGE_TONES[status] : 'grey';
}

// Statuses after which nothing can be done to the project any more. "done" and "cancelled"
// are what the stream reports for a project about to leave the channel.
const FINISHED = new Set(['completed', 'failed', 'archived', 'done', 'cancelled']);

export type ProjectButtons = 'approval' | 'running' | 'none';

/** Which row of buttons the ticket panel shows for a project status. */
export function projectButtons(status: string): ProjectButtons {
  if (status === 'pending_approval') return 'approval';
  return FINISHED.has(status) ? 'none' : 'running';
}

/** Text, background and border classes per tone, written out whole for the stylesheet scan. */
export const TONE_CLASSES: Record<Tone, { text: string; soft: string; border: string; fill: string }> = {
  green: { text: 'text-green-700', soft: 'bg-green-50', border: 'border-green-200', fill: 'bg-green-500' },
  amber: { text: 'text-amber-700', soft: 'bg-amber-50', border: 'border-amber-200', fill: 'bg-amber-500' },
  indigo: { text: 'text-indigo-700', soft: 'bg-indigo-50', border: 'border-indigo-200', fill: 'bg-indigo-500' },
  grey: { text: 'text-gray-600', soft: 'bg-gray-100', border: 'border-gray-200', fill: 'bg-gray-400' },
  red: { text: 'text-red-700', soft: 'bg-red-50', border: 'border-red-200', fill: 'bg-red-500' },
};
