// The text of an event and the small field readers every mission module shares.
import type { MissionEvent } from './types';

/** `message` when it is a string, else `text` when it is a string, else empty. */
export function eventText(event: MissionEvent): string {
  if (typeof event.message === 'string') return event.message;
  if (typeof event.text === 'string') return event.text;
  return '';
}

/** Line endings made uniform and the ends trimmed, for comparing texts. */
export function normalizedText(text: string): string {
  return text.replace(/\r\n?/g, '\n').trim();
}

/** The event's own run id, when it carries a usable one. */
export function ownRunId(event: MissionEvent): string | undefined {
  return typeof event.run_id === 'string' && event.run_id !== '' ? event.run_id : undefined;
}

export function stringField(record: Record<string, unknown>, key: string): string | undefined {
  const value = record[key];
  return typeof value === 'string' ? value : undefined;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A JSON object with a string `type`, as events arrive from the stream. */
export function isMissionEvent(value: unknown): value is MissionEvent {
  return isRecord(value) && typeof value.type === 'string';
}
