// The conversation-like entries a mission view shows, built from its events.
import { eventText, normalizedText, ownRunId, stringField } from './eventText';
import { parseRecipients, parseReplyTags, type ReplyTags } from './replyTags';
import { isAgentMessage, isUserSide } from './senders';
import type { MissionEvent, NarrativeEntry, NarrativeKind } from './types';

const SINGLE_RUN = '__legacy_single_run__';

function runKey(event: MissionEvent): string {
  return ownRunId(event) ?? SINGLE_RUN;
}

/** Replies sent by e-mail or on a ticket are named by their run and text. */
function deliveryKey(run: string, text: string): string | undefined {
  const normalized = normalizedText(text);
  return normalized ? `${run}\u0000${normalized}` : undefined;
}

// Events are never changed in place and the list only grows, so each event's tags are read
// once, not on every rebuild of a long mission's narrative.
const tagCache = new WeakMap<MissionEvent, ReplyTags>();

function tagsOf(event: MissionEvent): ReplyTags {
  let tags = tagCache.get(event);
  if (!tags) {
    tags = parseReplyTags(eventText(event));
    tagCache.set(event, tags);
  }
  return tags;
}

/** What a delivery sent: its tagged replies, one blank line apart, else its summary. */
export function deliveryBody(event: MissionEvent): string {
  const tags = tagsOf(event);
  return tags.replies.length > 0 ? tags.replies.join('\n\n') : tags.summary;
}

function isDelivery(event: MissionEvent): boolean {
  return event.type === 'email' || event.type === 'pulse_reply';
}

/** An agent message repeated word for word by the result that follows it in the same run. */
export function isRepeatedAnswer(event: MissionEvent, next: MissionEvent | undefined): boolean {
  if (!next || next.type !== 'result' || !isAgentMessage(event)) return false;
  if (ownRunId(event) !== ownRunId(next)) return false;
  const text = normalizedText(eventText(event));
  return text !== '' && text === normalizedText(eventText(next));
}

/** The key of what a delivery event sent; none for other events. */
export function deliveredKey(event: MissionEvent): string | undefined {
  return isDelivery(event) ? deliveryKey(runKey(event), deliveryBody(event)) : undefined;
}

/** The key a prepared reply entry would have if it were sent. */
export function preparedReplyKey(entry: NarrativeEntry): string | undefined {
  return entry.kind === 'prepared_reply' ? deliveryKey(runKey(entry.event), entry.body) : undefined;
}

export function deliveredReplies(events: readonly MissionEvent[]): Set<string> {
  const keys = new Set<string>();
  for (const event of events) {
    const key = deliveredKey(event);
    if (key) keys.add(key);
  }
  return keys;
}

function deliveryEntry(event: MissionEvent, sourceIndex: number): NarrativeEntry {
  const entry: NarrativeEntry = {
    kind: event.type === 'email' ? 'email_delivery' : 'pulse_delivery',
    event,
    sourceIndex,
    body: deliveryBody(event),
    copies: parseRecipients(event.cc),
    part: 0,
  };
  const recipient = stringField(event, 'to');
  if (recipient !== undefined) entry.recipient = recipient;
  const ticket = stringField(event, 'ticket');
  if (ticket !== undefined) entry.ticket = ticket;
  return entry;
}

function conversationEntries(
  event: MissionEvent,
  sourceIndex: number,
  delivered: ReadonlySet<string>,
): NarrativeEntry[] {
  const text = eventText(event);
  if (!text) return [];
  // A person's words are shown as written, tags included.
  const person = event.type === 'message' && isUserSide(event);
  const { summary, replies, copies } = person
    ? { summary: text, replies: [], copies: [] }
    : tagsOf(event);
  const entries: NarrativeEntry[] = [];
  const add = (kind: NarrativeKind, body: string) =>
    entries.push({ kind, event, sourceIndex, body, copies, part: entries.length });
  if (summary.trim()) add(event.type as NarrativeKind, summary);
  const run = runKey(event);
  for (const reply of replies) {
    const key = deliveryKey(run, reply);
    // A reply that was sent shows only as its delivery.
    if (key && delivered.has(key)) continue;
    add('prepared_reply', reply);
  }
  return entries;
}

/** The entries of one event; `next` is the event after it, `delivered` the sent replies' keys. */
export function eventEntries(
  event: MissionEvent,
  index: number,
  next: MissionEvent | undefined,
  delivered: ReadonlySet<string>,
): NarrativeEntry[] {
  switch (event.type) {
    case 'interaction_resolved':
      return [{ kind: 'interaction_resolved', event, sourceIndex: index, body: '', copies: [], part: 0 }];
    case 'email':
    case 'pulse_reply':
      return [deliveryEntry(event, index)];
    case 'message':
      return isRepeatedAnswer(event, next) ? [] : conversationEntries(event, index, delivered);
    case 'result':
      return conversationEntries(event, index, delivered);
    default:
      return [];
  }
}

export function buildNarrative(events: readonly MissionEvent[]): NarrativeEntry[] {
  const delivered = deliveredReplies(events);
  const entries: NarrativeEntry[] = [];
  events.forEach((event, index) => {
    entries.push(...eventEntries(event, index, events[index + 1], delivered));
  });
  return entries;
}
