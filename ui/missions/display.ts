// Labels of the narrative: who speaks, when, and whether an entry continues the previous one.
import { displayName, isUserSide } from './senders';
import type { MissionEvent } from './types';

export function senderLabel(event: MissionEvent, agentName: string | null | undefined): string {
  if (isUserSide(event)) return displayName(event.by) ?? 'Vous';
  return agentName?.trim() || 'Agent';
}

function parseTime(time: unknown): Date | undefined {
  if (typeof time !== 'string' || time === '') return undefined;
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? undefined : date;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** Both times present and on the same local calendar day. */
export function isSameDay(a: unknown, b: unknown): boolean {
  const first = parseTime(a);
  const second = parseTime(b);
  return first !== undefined && second !== undefined && sameLocalDay(first, second);
}

/** The entry joins the previous one's group: same speaker, same day, no answered question between. */
export function continuesPrevious(
  event: MissionEvent,
  previous: MissionEvent | null | undefined,
  agentName: string | null | undefined,
): boolean {
  if (!previous || previous.type === 'interaction_resolved') return false;
  if (isUserSide(event) !== isUserSide(previous)) return false;
  if (senderLabel(event, agentName) !== senderLabel(previous, agentName)) return false;
  return isSameDay(event.at, previous.at);
}

const TIME_FORMAT = new Intl.DateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' });
const DAY_FORMAT = new Intl.DateTimeFormat('fr-FR', { weekday: 'long', day: 'numeric', month: 'long' });

/** "14:05"; empty without a usable time. */
export function timeLabel(time: unknown): string {
  const date = parseTime(time);
  return date ? TIME_FORMAT.format(date) : '';
}

/** "Aujourd'hui", "Hier", else e.g. "lundi 14 décembre"; empty without a usable time. */
export function dayLabel(time: unknown, now: Date = new Date()): string {
  const date = parseTime(time);
  if (!date) return '';
  if (sameLocalDay(date, now)) return "Aujourd'hui";
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameLocalDay(date, yesterday)) return 'Hier';
  return DAY_FORMAT.format(date);
}
