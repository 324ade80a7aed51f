import type { Message } from '../../api/types';
import { isOptimisticId, timeOf } from './messageKinds';

export const BOTTOM_TOLERANCE_PX = 50;

type FollowedMessage = Pick<Message, 'id' | 'senderId' | 'createdAt'>;

export interface FollowState {
  knownIds: ReadonlySet<string>;
  latestForeignTime: number;
  previousLength: number;
}

export interface FollowOutcome {
  state: FollowState;
  /** The list got longer while the user was at its end: follow it. */
  scrollToEnd: boolean;
  /** Messages to add to the new count. */
  newMessages: number;
}

function isForeign(message: FollowedMessage, currentUserId: string | null | undefined): boolean {
  return message.senderId !== currentUserId && !isOptimisticId(message.id);
}

/** Greatest creation time of a message by someone else that the server has confirmed (0 when none). */
export function latestForeignTime(messages: readonly FollowedMessage[], currentUserId: string | null | undefined): number {
  let latest = 0;
  for (const message of messages) {
    if (!isForeign(message, currentUserId)) continue;
    const at = timeOf(message.createdAt);
    if (at !== null && at > latest) latest = at;
  }
  return latest;
}

export function initialFollowState(
  messages: readonly FollowedMessage[],
  currentUserId: string | null | undefined,
): FollowState {
  return {
    knownIds: new Set(messages.map((m) => m.id)),
    latestForeignTime: latestForeignTime(messages, currentUserId),
    previousLength: messages.length,
  };
}

/**
 * Applied whenever the messages change. Only messages that are new, by someone
 * else, confirmed, and later than every foreign message seen so far count, so
 * older pages loaded at the top never raise the count.
 */
export function followMessages(
  state: FollowState,
  messages: readonly FollowedMessage[],
  currentUserId: string | null | undefined,
  atBottom: boolean,
): FollowOutcome {
  const previousKnown = state.knownIds;
  const previousLatest = state.latestForeignTime;
  const next: FollowState = {
    knownIds: new Set(messages.map((m) => m.id)),
    latestForeignTime: Math.max(previousLatest, latestForeignTime(messages, currentUserId)),
    previousLength: messages.length,
  };
  const grew = messages.length > state.previousLength;
  if (grew && atBottom) return { state: next, scrollToEnd: true, newMessages: 0 };
  let newMessages = 0;
  if (!atBottom && previousKnown.size > 0) {
    for (const message of messages) {
      if (previousKnown.has(message.id) || !isForeign(message, currentUserId)) continue;
      const at = timeOf(message.createdAt);
      if (at !== null && at > previousLatest) newMessages += 1;
    }
  }
  return { state: next, scrollToEnd: false, newMessages };
}

/** The view is at its end when less than the tolerance remains below it. */
export function isAtBottom(scrollHeight: number, scrollTop: number, clientHeight: number): boolean {
  return scrollHeight - scrollTop - clientHeight < BOTTOM_TOLERANCE_PX;
}

export interface ScrollMeasure {
  scrollHeight: number;
  scrollTop: number;
  clientHeight: number;
  /** The scroll offset at the previous scroll event. */
  previousTop: number;
  /** The content's height at the previous scroll event. */
  previousHeight: number;
  /** A scroll to the end started by the list itself is under way. */
  following: boolean;
}

/**
 * At bottom after a scroll. While the list's own smooth scroll to the end runs, it passes
 * through offsets far from the end: taken for a position the user chose, they would stop
 * the following for good as soon as messages arrive faster than the scroll ends. So a
 * scroll towards the end during a follow keeps the flag; one away from it (the user) drops
 * it — unless the content changed height meanwhile: rows measured shorter than guessed pull
 * the offset up when the view stands at the end, and no one scrolled.
 */
export function atBottomAfterScroll(measure: ScrollMeasure): boolean {
  if (isAtBottom(measure.scrollHeight, measure.scrollTop, measure.clientHeight)) return true;
  if (!measure.following) return false;
  return measure.scrollTop >= measure.previousTop || measure.scrollHeight !== measure.previousHeight;
}

export interface ListRest {
  /** The first positioning has put the view where it belongs. */
  positioned: boolean;
  /** The list is kept at its end (the user has not scrolled away). */
  atBottom: boolean;
  /** A scroll to the end started by the list itself is under way. */
  following: boolean;
  scrollHeight: number;
  scrollTop: number;
  clientHeight: number;
}

/**
 * What the windowing keeps in place when rows change. Resting at its end, the list holds
 * its end. While its own scroll to the end runs, nothing: writing the scroll offset would
 * cut that scroll short, and a correction upwards would read as the user leaving the end.
 * Otherwise (the user reads higher up) the row at the top of the view stays where it is.
 */
export function rowHold(rest: ListRest): 'end' | 'none' | 'anchor' {
  if (!rest.positioned || !rest.atBottom) return 'anchor';
  if (rest.following) return 'none';
  return isAtBottom(rest.scrollHeight, rest.scrollTop, rest.clientHeight) ? 'end' : 'anchor';
}

/**
 * Once the list's own scroll has come to rest: whether it must go on to the end. The end
 * it aimed at was taken when it started; rows that arrived or grew since moved it further.
 */
export function mustContinueFollowing(rest: ListRest): boolean {
  return rest.positioned && rest.atBottom && rest.following && rest.scrollHeight - rest.scrollTop - rest.clientHeight > 1;
}
