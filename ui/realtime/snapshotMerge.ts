// A fresh snapshot of a channel's latest messages, merged into the list the page holds.
import { dequal } from 'dequal/lite';
import type { Message } from '../api/types';
import { isOptimisticId } from '../conversation/messageList/messageKinds';
import { insertByTime } from '../state/appStore';
import type { MessageVersions } from './messageVersions';

/** The snapshot's event sequence and the versions of the open channel's messages. */
export interface SnapshotVersions {
  seq: number;
  versions: MessageVersions;
}

function newestTime(messages: readonly Message[]): string | undefined {
  let newest: string | undefined;
  for (const m of messages) if (newest === undefined || m.createdAt > newest) newest = m.createdAt;
  return newest;
}

/**
 * The snapshot's messages, plus the local ones it cannot hold yet: sends still pending or
 * failed (until the snapshot holds their client id), and messages created after it was
 * built. With versions, each snapshot copy also keeps what the local copy holds from events
 * newer than the snapshot. Older pages loaded before are dropped: the snapshot's "has more"
 * speaks of its own first message.
 */
export function mergeSnapshot(
  snapshot: readonly Message[],
  local: readonly Message[] | undefined,
  fresh?: SnapshotVersions,
): Message[] {
  const localById = new Map((local ?? []).map((m) => [m.id, m]));
  const inSnapshot = new Set(snapshot.map((m) => m.id));
  const answered = new Set(snapshot.map((m) => m.clientId).filter(Boolean));
  let merged = fresh
    ? snapshot.map((m) => fresh.versions.mergeRecord(localById.get(m.id), m, fresh.seq))
    : [...snapshot];
  const newest = newestTime(snapshot);
  for (const m of local ?? []) {
    if (inSnapshot.has(m.id) || (m.clientId && answered.has(m.clientId))) continue;
    const later =
      isOptimisticId(m.id) ||
      (fresh !== undefined && fresh.versions.createdAfter(m.id, fresh.seq)) ||
      (newest !== undefined && m.createdAt > newest);
    if (later) merged = insertByTime(merged, m);
  }
  fresh?.versions.retain(merged.map((m) => m.id));
  return keepUnchanged(merged, localById, local);
}

/**
 * The local copy of each message the snapshot did not change, and the local list itself
 * when nothing changed: a channel opened again redraws only what moved while it was away.
 */
function keepUnchanged(merged: Message[], localById: Map<string, Message>, local: readonly Message[] | undefined): Message[] {
  let same = local !== undefined && local.length === merged.length;
  for (let i = 0; i < merged.length; i += 1) {
    const before = localById.get(merged[i].id);
    if (before !== undefined && before !== merged[i] && dequal(before, merged[i])) merged[i] = before;
    if (same && merged[i] !== local![i]) same = false;
  }
  return same ? (local as Message[]) : merged;
}
