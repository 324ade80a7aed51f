// Which server state each loaded message of the open channel reflects, counted in the
// channel's event sequence, so that an older state never overwrites a newer one: a replay
// page fetched before a live edit, or a snapshot built before it, arrives after the edit.
//
// A message's fields carry the sequence of the state they were taken from: a full record
// (new_message, a snapshot) sets all of them, a "message_updated" the keys it carries.
// Reactions arrive two ways: as a whole list in a full record, and as one actor's change.
// The list keeps the sequence it was taken at; changes newer than it are remembered, so a
// list older than one of them can be taken with the newer changes put back on top.
import type { Id, Message, Reaction } from '../api/types';

export interface ReactionChange {
  seq: number;
  emoji: string;
  actorId: Id;
  added: boolean;
}

interface Version {
  /** Every field reflects at least this sequence. */
  base: number;
  /** Keys set by an event newer than `base`. */
  fields: Map<string, number>;
  /** The sequence of the reaction list the changes apply to. */
  reactionsSeq: number;
  /** Applied changes newer than `reactionsSeq`. */
  changes: ReactionChange[];
  /** The sequence of the event that created the message, when it was seen. */
  created: number;
}

/** One actor's change to a reaction list; repeating it changes nothing. */
export function applyReactionChange(reactions: readonly Reaction[], change: Omit<ReactionChange, 'seq'>): Reaction[] {
  const { emoji, actorId } = change;
  const actorsOf = (r: Reaction) => (Array.isArray(r.actorIds) ? r.actorIds : []);
  if (change.added) {
    if (!reactions.some((r) => r.emoji === emoji)) return [...reactions, { emoji, count: 1, actorIds: [actorId] }];
    return reactions.map((r) =>
      r.emoji === emoji && !actorsOf(r).includes(actorId) ? { ...r, count: r.count + 1, actorIds: [...actorsOf(r), actorId] } : r,
    );
  }
  return reactions
    .map((r) =>
      r.emoji === emoji && actorsOf(r).includes(actorId)
        ? { ...r, count: r.count - 1, actorIds: actorsOf(r).filter((id) => id !== actorId) }
        : r,
    )
    .filter((r) => r.count > 0);
}

const REACTIONS = 'reactions';

export class MessageVersions {
  private readonly versions = new Map<Id, Version>();

  private versionOf(messageId: Id): Version {
    let version = this.versions.get(messageId);
    if (!version) {
      version = { base: 0, fields: new Map(), reactionsSeq: 0, changes: [], created: 0 };
      this.versions.set(messageId, version);
    }
    return version;
  }

  private fieldSeq(version: Version, key: string): number {
    return Math.max(version.base, version.fields.get(key) ?? 0);
  }

  /** Whether the message was created by an event after `seq`. */
  createdAfter(messageId: Id, seq: number): boolean {
    return (this.versions.get(messageId)?.created ?? 0) > seq;
  }

  /** The creation event of a message now in the list: its record is the state at `seq`. */
  noteCreated(messageId: Id, seq: number): void {
    const version = this.versionOf(messageId);
    version.created = Math.max(version.created, seq);
    this.raiseBase(version, seq);
  }

  /**
   * The part of a partial state at `seq` that is newer than what the message shows, or null
   * when none is. A reaction list is returned with the newer changes put back on it.
   */
  freshFields(messageId: Id, fields: Partial<Message>, seq: number): Partial<Message> | null {
    const version = this.versionOf(messageId);
    const fresh: Record<string, unknown> = {};
    let any = false;
    for (const [key, value] of Object.entries(fields)) {
      if (key === 'id' || key === 'channelId') continue;
      if (key === REACTIONS) {
        if (seq <= version.reactionsSeq || !Array.isArray(value)) continue;
        fresh[key] = this.takeReactions(version, value as Reaction[], seq);
      } else {
        if (seq <= this.fieldSeq(version, key)) continue;
        version.fields.set(key, seq);
        fresh[key] = value;
      }
      any = true;
    }
    return any ? (fresh as Partial<Message>) : null;
  }

  /** Whether a state at `seq` is newer than what the message shows of that key. */
  isNewer(messageId: Id, key: string, seq: number): boolean {
    const version = this.versions.get(messageId);
    return !version || seq > this.fieldSeq(version, key);
  }

  /** Whether the keys may take a state at `seq`; when they may, they are marked with it. */
  takeKeys(messageId: Id, keys: readonly string[], seq: number): boolean {
    const version = this.versionOf(messageId);
    if (keys.some((key) => seq <= this.fieldSeq(version, key))) return false;
    for (const key of keys) version.fields.set(key, seq);
    return true;
  }

  /**
   * Whether one actor's change at `seq` is newer than what the list shows of that actor
   * and emoji; when it is, it is remembered.
   */
  takeReactionChange(messageId: Id, change: ReactionChange): boolean {
    const version = this.versionOf(messageId);
    if (change.seq <= version.reactionsSeq) return false;
    const same = version.changes.some(
      (c) => c.emoji === change.emoji && c.actorId === change.actorId && c.seq >= change.seq,
    );
    if (same) return false;
    version.changes.push(change);
    version.changes.sort((a, b) => a.seq - b.seq);
    return true;
  }

  /**
   * The message after a full record of it at `seq` (a snapshot's copy): the record, except
   * the fields and reactions the local copy holds from newer events.
   */
  mergeRecord(local: Message | undefined, record: Message, seq: number): Message {
    const version = this.versions.get(record.id);
    if (!local || !version) {
      this.versions.delete(record.id);
      this.raiseBase(this.versionOf(record.id), seq);
      return record;
    }
    // The reaction list is never older than the fields (see raiseBase). A record at the
    // same sequence is taken: it holds at least that state.
    if (version.base > seq) return local;
    const merged: Record<string, unknown> = { ...record };
    const localFields = local as unknown as Record<string, unknown>;
    for (const [key, keySeq] of version.fields) {
      if (keySeq <= seq) continue;
      if (key in localFields) merged[key] = localFields[key];
      else delete merged[key];
    }
    merged[REACTIONS] =
      version.reactionsSeq > seq ? local.reactions : this.takeReactions(version, record.reactions ?? [], seq);
    this.raiseBase(version, seq);
    return merged as unknown as Message;
  }

  /** Forgets the messages no longer loaded. */
  retain(loaded: Iterable<Id>): void {
    const keep = new Set(loaded);
    for (const id of [...this.versions.keys()]) if (!keep.has(id)) this.versions.delete(id);
  }

  /** Takes a list at `seq` and puts the newer changes back on it. */
  private takeReactions(version: Version, list: Reaction[], seq: number): Reaction[] {
    version.reactionsSeq = seq;
    version.changes = version.changes.filter((c) => c.seq > seq);
    return version.changes.reduce<Reaction[]>((reactions, change) => applyReactionChange(reactions, change), list);
  }

  private raiseBase(version: Version, seq: number): void {
    if (seq <= version.base) return;
    version.base = seq;
    for (const [key, keySeq] of version.fields) if (keySeq <= seq) version.fields.delete(key);
    if (seq > version.reactionsSeq) {
      version.reactionsSeq = seq;
      version.changes = version.changes.filter((c) => c.seq > seq);
    }
  }
}
