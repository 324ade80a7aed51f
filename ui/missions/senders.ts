// Who wrote an event: a person (named by `by`, or with the role "user") or the agent.
import { stringField } from './eventText';
import type { MissionEvent } from './types';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const SENDER_PREFIX = /^\s*\[\s*De\s*:\s*([^\]]+?)\s*\]\s*/i;

export function isUuid(value: string): boolean {
  return UUID.test(value);
}

function byOf(event: MissionEvent): string | undefined {
  const by = stringField(event, 'by');
  return by !== undefined && by.trim() !== '' ? by : undefined;
}

/** A name to show for a `by` value: not blank and not a bare user id. */
export function displayName(by: unknown): string | undefined {
  if (typeof by !== 'string') return undefined;
  const name = by.trim();
  return name && !isUuid(name) ? name : undefined;
}

/** A person's event: the role "user", or a named sender. */
export function isUserSide(event: MissionEvent): boolean {
  return event.role === 'user' || byOf(event) !== undefined;
}

/** An agent's `message` event, as opposed to a person's. */
export function isAgentMessage(event: MissionEvent): boolean {
  return event.type === 'message' && !isUserSide(event);
}

/**
 * A person's message relayed under a user id starts with "[De : name]"; that prefix is
 * dropped from its text, which goes back into the field it came from.
 */
export function stripSenderPrefix(event: MissionEvent): MissionEvent {
  // The same event gives the same stripped object on every rebuild, so views can compare by identity.
  let stripped = strippedCache.get(event);
  if (!stripped) {
    stripped = withoutSenderPrefix(event);
    strippedCache.set(event, stripped);
  }
  return stripped;
}

const strippedCache = new WeakMap<MissionEvent, MissionEvent>();

function withoutSenderPrefix(event: MissionEvent): MissionEvent {
  const by = byOf(event);
  if (by === undefined || !isUuid(by.trim())) return event;
  const field = typeof event.message === 'string' ? 'message' : typeof event.text === 'string' ? 'text' : undefined;
  if (!field) return event;
  const text = event[field] as string;
  const shortened = text.replace(SENDER_PREFIX, '');
  return shortened === text ? event : { ...event, [field]: shortened };
}
