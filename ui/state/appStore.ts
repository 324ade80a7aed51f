// The workspace model every signed-in view reads: channels, loaded messages, counters,
// read cursors, change counters and drafts.
//
// Updates never modify a published collection: an operation builds a new map (and a new
// list for the one channel it touches) and keeps every other entry as the same object, so
// a view can tell by identity whether its slice changed. An operation that changes nothing
// returns the current state object, and subscribers are not notified. Inside a `batch`
// the collections are copied once per batch instead of once per operation (see batch.ts).
import { create } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { Channel, Id, Message, Timestamp } from '../api/types';
import { DRAFT_PREFIX } from '../session/storageKeys';
import { isOptimisticId } from '../conversation/messageList/messageKinds';
import { batchable, type Batchable, type BatchTools } from './batch';
import { dropKey, putKey } from './maps';

export interface AppState extends Batchable {
  channels: Channel[];
  activeChannelId: Id | null;
  messages: Record<Id, Message[]>;
  unreadCounts: Record<Id, number>;
  mentionCounts: Record<Id, number>;
  readCursors: Record<Id, Timestamp>;
  threadReplies: Record<Id, Message[]>;
  attachmentsVersion: Record<Id, number>;
  membersVersion: Record<Id, number>;
  drafts: Record<string, string>;

  setChannels: (channels: Channel[]) => void;
  setActiveChannel: (channelId: Id | null) => void;
  updateChannel: (channelId: Id, fields: Partial<Channel>) => void;
  addChannel: (channel: Channel) => void;
  removeChannel: (channelId: Id) => void;
  setMessages: (channelId: Id, messages: Message[]) => void;
  addMessage: (channelId: Id, message: Message) => void;
  updateMessage: (channelId: Id, messageId: Id, fields: Partial<Message>) => void;
  removeMessage: (channelId: Id, messageId: Id) => void;
  prependMessages: (channelId: Id, messages: Message[]) => void;
  setUnreadCount: (channelId: Id, count: number) => void;
  setMentionCount: (channelId: Id, count: number) => void;
  clearUnreadCount: (channelId: Id) => void;
  totalUnreadCount: () => number;
  setReadCursor: (channelId: Id, at: Timestamp) => void;
  setThreadReplies: (rootId: Id, replies: Message[]) => void;
  addThreadReply: (rootId: Id, reply: Message) => void;
  clearThreadReplies: (rootId: Id) => void;
  bumpAttachmentsVersion: (channelId: Id) => void;
  bumpMembersVersion: (channelId: Id) => void;
  setDraft: (key: string, text: string) => void;
  removeDraft: (key: string) => void;
  loadDraftsFromStorage: () => void;
  /**
   * Remembers that a thread reply has raised its root's reply count. Answers false when
   * it already had, so a reply delivered twice (live and replayed) is counted once.
   */
  noteCountedReply: (channelId: Id, rootId: Id, replyId: Id) => boolean;
  /**
   * A channel no longer shown gives its memory back: its list keeps the latest `keep`
   * messages and every local send still pending or failed, and its counted replies are
   * forgotten (its next opening takes the counts from a fresh snapshot).
   */
  releaseChannel: (channelId: Id, keep: number) => void;
  /** Empties the whole model (sign-out of one user before another signs in). */
  reset: () => void;
}

type AppData = Pick<
  AppState,
  | 'channels'
  | 'activeChannelId'
  | 'messages'
  | 'unreadCounts'
  | 'mentionCounts'
  | 'readCursors'
  | 'threadReplies'
  | 'attachmentsVersion'
  | 'membersVersion'
  | 'drafts'
>;

function emptyData(): AppData {
  return {
    channels: [],
    activeChannelId: null,
    messages: {},
    unreadCounts: {},
    mentionCounts: {},
    readCursors: {},
    threadReplies: {},
    attachmentsVersion: {},
    membersVersion: {},
    drafts: {},
  };
}

const LAST_MESSAGE_FIELDS = ['lastMessagePreview', 'lastMessageSenderName', 'lastMessageAt'] as const;

function timeOf(timestamp: unknown): number {
  return typeof timestamp === 'string' ? Date.parse(timestamp) : Number.NaN;
}

/**
 * Where a message goes by `createdAt`, walking from the end: after every message with the
 * same or an earlier time. An unparsable time compares false and goes last.
 */
function insertionPoint(list: readonly Message[], message: Message): number {
  const time = timeOf(message.createdAt);
  let at = list.length;
  while (at > 0 && timeOf(list[at - 1].createdAt) > time) at -= 1;
  return at;
}

/** A new list with the message inserted by time (see `insertionPoint`). */
export function insertByTime(list: Message[], message: Message): Message[] {
  const at = insertionPoint(list, message);
  // concat allocates the exact size; slice + splice over-allocates, which is far slower
  // for lists of thousands of messages.
  return at === list.length ? list.concat([message]) : list.slice(0, at).concat([message], list.slice(at));
}

/**
 * Ids and client ids of a message list, so adding to a long list does not scan it. An
 * index belongs to exactly one list; when an operation derives the next list with the
 * same ids it moves the index over (the previous list is no longer current, so its index
 * is never asked again; were it asked, it would be rebuilt).
 */
interface ListIndex {
  ids: Set<Id>;
  clientIds: Set<string>;
}

const listIndexes = new WeakMap<Message[], ListIndex>();

function buildIndex(list: readonly Message[]): ListIndex {
  const index: ListIndex = { ids: new Set(), clientIds: new Set() };
  for (const m of list) {
    index.ids.add(m.id);
    if (m.clientId) index.clientIds.add(m.clientId);
  }
  return index;
}

function indexOf(list: Message[]): ListIndex {
  let index = listIndexes.get(list);
  if (!index) {
    index = buildIndex(list);
    listIndexes.set(list, index);
  }
  return index;
}

function moveIndex(from: Message[], to: Message[]): void {
  const index = listIndexes.get(from);
  if (!index || from === to) return;
  listIndexes.delete(from);
  listIndexes.set(to, index);
}

/** Whether the list holds a message with that id, without scanning it. */
export function holdsMessage(list: Message[] | undefined, messageId: Id): boolean {
  return list !== undefined && indexOf(list).ids.has(messageId);
}

/** The message of that id in a channel's list (the first one), or undefined. */
export function findLoadedMessage(list: Message[] | undefined, messageId: Id): Message | undefined {
  if (!holdsMessage(list, messageId)) return undefined;
  return list!.find((m) => m.id === messageId);
}

/** The list after adding the message (ordering and de-duplication of `addMessage`). */
function withMessage(tools: BatchTools, list: Message[], message: Message): Message[] {
  const index = indexOf(list);
  const replacesPlaceholder = Boolean(message.clientId) && index.clientIds.has(message.clientId!);
  if (tools.owns(list)) {
    if (replacesPlaceholder) {
      let kept = 0;
      for (const m of list) if (m.clientId !== message.clientId) list[kept++] = m;
      list.length = kept;
      listIndexes.set(list, buildIndex(list));
    }
    const at = insertionPoint(list, message);
    if (at === list.length) list.push(message);
    else list.splice(at, 0, message);
    noteAdded(list, message);
    return list;
  }
  let base = list;
  if (replacesPlaceholder) {
    base = list.filter((m) => m.clientId !== message.clientId);
    listIndexes.set(base, buildIndex(base));
  }
  if (tools.active()) {
    // The batch's later messages go into this copy in place.
    const own = tools.adopt(copyWithRoom(base));
    moveIndex(base, own);
    return withMessage(tools, own, message);
  }
  const next = tools.adopt(insertByTime(base, message));
  moveIndex(base, next);
  noteAdded(next, message);
  return next;
}

const SPARE_SLOTS: Message[] = new Array<Message>(512);

/**
 * A copy with spare room for a batch's appends (a transport burst or a replay page is a
 * few hundred events at most). Growing an array of thousands of entries by appending
 * costs about one copy per append in V8, more than the spare slots ever do.
 */
function copyWithRoom(list: Message[]): Message[] {
  const copy = list.concat(SPARE_SLOTS);
  copy.length = list.length;
  return copy;
}

function noteAdded(list: Message[], message: Message): void {
  const index = indexOf(list);
  index.ids.add(message.id);
  if (message.clientId) index.clientIds.add(message.clientId);
}

/** The list with every message of that id replaced by `change(message)`. */
function withChangedMessage(tools: BatchTools, list: Message[], messageId: Id, change: (message: Message) => Message): Message[] {
  let renamed = false;
  const changed: Message[] = [];
  const apply = (m: Message) => {
    const next = change(m);
    if (next.id !== messageId) renamed = true;
    changed.push(next);
    return next;
  };
  let next: Message[];
  if (tools.owns(list)) {
    // Nothing to look for when the index says the id is absent.
    if (holdsMessage(list, messageId)) {
      for (let i = 0; i < list.length; i += 1) if (list[i].id === messageId) list[i] = apply(list[i]);
    }
    next = list;
  } else {
    next = tools.adopt(list.map((m) => (m.id === messageId ? apply(m) : m)));
    moveIndex(list, next);
  }
  // A renamed message makes the index wrong (rebuilt when next asked); a new client id is
  // added (an index that lists a client id no message has any more only costs a scan).
  const index = listIndexes.get(next);
  if (index && renamed) listIndexes.delete(next);
  else if (index) for (const m of changed) if (m.clientId) index.clientIds.add(m.clientId);
  return next;
}

/** A send the server has not stored yet: only this client holds it. */
function isLocalSend(message: Message): boolean {
  return isOptimisticId(message.id) || message.sendStatus === 'pending' || message.sendStatus === 'failed';
}

/** The latest `keep` messages of a list and every local send, in the list's order. */
export function latestOf(list: Message[], keep: number): Message[] {
  if (list.length <= keep) return list;
  const from = list.length - keep;
  return list.filter((m, i) => i >= from || isLocalSend(m));
}

/** Keeps the last-message fields that a list answer lacks, so newer stream data survives. */
function mergeListedChannel(given: Channel, stored: Channel | undefined): Channel {
  if (!stored) return given;
  let merged: Channel | null = null;
  for (const field of LAST_MESSAGE_FIELDS) {
    if (given[field] == null && stored[field] != null) {
      merged ??= { ...given };
      merged[field] = stored[field];
    }
  }
  return merged ?? given;
}

const appStoreInitializer = batchable<AppState>((set, get, tools) => {
  // Replies already counted into their root's reply count, per channel and root. Outside
  // the state: it is bookkeeping nobody renders.
  let countedReplies = new Map<Id, Map<Id, Set<Id>>>();

  const setChannelMessages = (state: AppState, channelId: Id, list: Message[]): Partial<AppState> => ({
    messages: putKey(tools, state.messages, channelId, list),
  });

  const changeMessage = (channelId: Id, messageId: Id, change: (m: Message) => Message) =>
    set((state) => {
      const list = state.messages[channelId];
      if (!list) return state;
      return setChannelMessages(state, channelId, withChangedMessage(tools, list, messageId, change));
    });

  return {
    ...emptyData(),

    setChannels: (channels) =>
      set((state) => {
        const stored = new Map(state.channels.map((c) => [c.id, c]));
        return { channels: tools.adopt(channels.map((c) => mergeListedChannel(c, stored.get(c.id)))) };
      }),

    setActiveChannel: (channelId) =>
      set((state) => (state.activeChannelId === channelId ? state : { activeChannelId: channelId })),

    updateChannel: (channelId, fields) =>
      set((state) => {
        if (!tools.owns(state.channels)) {
          return { channels: tools.adopt(state.channels.map((c) => (c.id === channelId ? { ...c, ...fields } : c))) };
        }
        const channels = state.channels;
        for (let i = 0; i < channels.length; i += 1) {
          if (channels[i].id === channelId) channels[i] = { ...channels[i], ...fields };
        }
        return { channels };
      }),

    addChannel: (channel) =>
      set((state) => {
        if (!tools.owns(state.channels)) return { channels: tools.adopt([channel, ...state.channels]) };
        state.channels.unshift(channel);
        return { channels: state.channels };
      }),

    removeChannel: (channelId) =>
      set((state) => {
        if (!state.channels.some((c) => c.id === channelId)) return state;
        if (!tools.owns(state.channels)) return { channels: tools.adopt(state.channels.filter((c) => c.id !== channelId)) };
        const channels = state.channels;
        let kept = 0;
        for (const c of channels) if (c.id !== channelId) channels[kept++] = c;
        channels.length = kept;
        return { channels };
      }),

    setMessages: (channelId, messages) => set((state) => setChannelMessages(state, channelId, messages)),

    addMessage: (channelId, message) =>
      set((state) => {
        const list = state.messages[channelId] ?? [];
        if (indexOf(list).ids.has(message.id)) return state;
        return setChannelMessages(state, channelId, withMessage(tools, list, message));
      }),

    updateMessage: (channelId, messageId, fields) =>
      changeMessage(channelId, messageId, (m) => ({ ...m, ...fields })),

    removeMessage: (channelId, messageId) => {
      const deletedAt = new Date().toISOString();
      changeMessage(channelId, messageId, (m) => ({ ...m, content: '[deleted]', deletedAt }));
    },

    prependMessages: (channelId, messages) =>
      set((state) => {
        const list = state.messages[channelId] ?? [];
        const held = new Set(list.map((m) => m.id));
        const older: Message[] = [];
        for (const m of messages) {
          if (held.has(m.id)) continue;
          held.add(m.id);
          older.push(m);
        }
        return setChannelMessages(state, channelId, tools.adopt([...older, ...list]));
      }),

    setUnreadCount: (channelId, count) =>
      set((state) =>
        state.unreadCounts[channelId] === count ? state : { unreadCounts: putKey(tools, state.unreadCounts, channelId, count) },
      ),

    setMentionCount: (channelId, count) =>
      set((state) =>
        state.mentionCounts[channelId] === count
          ? state
          : { mentionCounts: putKey(tools, state.mentionCounts, channelId, count) },
      ),

    clearUnreadCount: (channelId) =>
      set((state) => {
        const unreadCounts = dropKey(tools, state.unreadCounts, channelId);
        const mentionCounts = dropKey(tools, state.mentionCounts, channelId);
        if (unreadCounts === state.unreadCounts && mentionCounts === state.mentionCounts && !tools.owns(unreadCounts)) {
          return state;
        }
        return { unreadCounts, mentionCounts };
      }),

    totalUnreadCount: () => Object.values(get().unreadCounts).reduce((sum, n) => sum + n, 0),

    setReadCursor: (channelId, at) =>
      set((state) =>
        state.readCursors[channelId] === at ? state : { readCursors: putKey(tools, state.readCursors, channelId, at) },
      ),

    setThreadReplies: (rootId, replies) =>
      set((state) => ({ threadReplies: putKey(tools, state.threadReplies, rootId, replies) })),

    addThreadReply: (rootId, reply) =>
      set((state) => {
        const list = state.threadReplies[rootId];
        if (!list || list.some((m) => m.id === reply.id)) return state;
        const next = tools.owns(list) ? list : tools.adopt(list.slice());
        next.push(reply);
        return { threadReplies: putKey(tools, state.threadReplies, rootId, next) };
      }),

    clearThreadReplies: (rootId) =>
      set((state) => {
        const threadReplies = dropKey(tools, state.threadReplies, rootId);
        return threadReplies === state.threadReplies ? state : { threadReplies };
      }),

    bumpAttachmentsVersion: (channelId) =>
      set((state) => ({
        attachmentsVersion: putKey(tools, state.attachmentsVersion, channelId, (state.attachmentsVersion[channelId] ?? 0) + 1),
      })),

    bumpMembersVersion: (channelId) =>
      set((state) => ({
        membersVersion: putKey(tools, state.membersVersion, channelId, (state.membersVersion[channelId] ?? 0) + 1),
      })),

    setDraft: (key, text) =>
      set((state) => (state.drafts[key] === text ? state : { drafts: putKey(tools, state.drafts, key, text) })),

    removeDraft: (key) =>
      set((state) => {
        const drafts = dropKey(tools, state.drafts, key);
        return drafts === state.drafts ? state : { drafts };
      }),

    loadDraftsFromStorage: () => {
      const drafts: Record<string, string> = {};
      try {
        for (let i = 0; i < localStorage.length; i += 1) {
          const key = localStorage.key(i);
          if (!key || !key.startsWith(DRAFT_PREFIX)) continue;
          const value = localStorage.getItem(key);
          if (value) drafts[key] = value;
        }
      } catch (error) {
        console.warn('[init] drafts could not be read from local storage', error);
        return;
      }
      set({ drafts });
    },

    noteCountedReply: (channelId, rootId, replyId) => {
      let roots = countedReplies.get(channelId);
      if (!roots) {
        roots = new Map();
        countedReplies.set(channelId, roots);
      }
      let replies = roots.get(rootId);
      if (!replies) {
        replies = new Set();
        roots.set(rootId, replies);
      }
      if (replies.has(replyId)) return false;
      replies.add(replyId);
      return true;
    },

    releaseChannel: (channelId, keep) => {
      countedReplies.delete(channelId);
      set((state) => {
        const list = state.messages[channelId];
        if (!list) return state;
        const kept = latestOf(list, keep);
        return kept === list ? state : setChannelMessages(state, channelId, tools.adopt(kept));
      });
    },

    reset: () => {
      countedReplies = new Map();
      set(emptyData());
    },
  };
});
/** A store of its own (tests, benchmarks); the views use `useAppStore`. */
export function createAppStore() {
  return createStore<AppState>()(appStoreInitializer);
}

/** The application store of the process. */
export const useAppStore = create<AppState>()(appStoreInitializer);

export type AppStoreApi = Pick<typeof useAppStore, 'getState' | 'setState' | 'subscribe'>;
