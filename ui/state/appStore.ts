// The workspace model every signed-in view reads: channels, loaded messages, counters,
// read cursors, change counters and drafts.
//
// Updates never modify a collection in place: an operation builds a new map (and a new
// list for the one channel it touches) and keeps every other entry as the same object, so
// a view can tell by identity whether its slice changed. An operation that changes nothing
// returns the current state object, and subscribers are not notified.
import { create } from 'zustand';
import { createStore, type StateCreator } from 'zustand/vanilla';
import type { Channel, Id, Message, Timestamp } from '../api/types';
import { DRAFT_PREFIX } from '../session/storageKeys';
import { withoutKey } from './maps';

export interface AppState {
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
  noteCountedReply: (rootId: Id, replyId: Id) => boolean;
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
 * Inserts by `createdAt`, walking from the end: a message goes after every message with
 * the same or an earlier time. An unparsable time compares false and goes last.
 */
export function insertByTime(list: Message[], message: Message): Message[] {
  const time = timeOf(message.createdAt);
  let at = list.length;
  while (at > 0 && timeOf(list[at - 1].createdAt) > time) at -= 1;
  // concat allocates the exact size; slice + splice over-allocates, which is far slower
  // for lists of thousands of messages.
  return at === list.length ? list.concat([message]) : list.slice(0, at).concat([message], list.slice(at));
}

/**
 * Ids and client ids of a message list, so adding to a long list does not scan it. An
 * index belongs to exactly one list; when `addMessage` derives the next list it moves the
 * index over (the previous list is no longer current, so its index is never asked again).
 */
interface ListIndex {
  ids: Set<Id>;
  clientIds: Set<string>;
}

const listIndexes = new WeakMap<Message[], ListIndex>();

function buildIndex(list: Message[]): ListIndex {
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

function moveIndex(from: Message[], to: Message[], index: ListIndex, added: Message): void {
  index.ids.add(added.id);
  if (added.clientId) index.clientIds.add(added.clientId);
  listIndexes.delete(from);
  listIndexes.set(to, index);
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

const appStoreInitializer: StateCreator<AppState> = (set, get) => {
  // Replies already counted into their root's reply count, per root. Outside the state:
  // it is bookkeeping nobody renders.
  let countedReplies = new Map<Id, Set<Id>>();

  const setChannelMessages = (state: AppState, channelId: Id, list: Message[]): Partial<AppState> => ({
    messages: { ...state.messages, [channelId]: list },
  });

  return {
    ...emptyData(),

    setChannels: (channels) =>
      set((state) => {
        const stored = new Map(state.channels.map((c) => [c.id, c]));
        return { channels: channels.map((c) => mergeListedChannel(c, stored.get(c.id))) };
      }),

    setActiveChannel: (channelId) =>
      set((state) => (state.activeChannelId === channelId ? state : { activeChannelId: channelId })),

    updateChannel: (channelId, fields) =>
      set((state) => ({
        channels: state.channels.map((c) => (c.id === channelId ? { ...c, ...fields } : c)),
      })),

    addChannel: (channel) => set((state) => ({ channels: [channel, ...state.channels] })),

    removeChannel: (channelId) =>
      set((state) => {
        if (!state.channels.some((c) => c.id === channelId)) return state;
        return { channels: state.channels.filter((c) => c.id !== channelId) };
      }),

    setMessages: (channelId, messages) => set((state) => setChannelMessages(state, channelId, messages)),

    addMessage: (channelId, message) =>
      set((state) => {
        const list = state.messages[channelId] ?? [];
        let index = indexOf(list);
        if (index.ids.has(message.id)) return state;
        let base = list;
        if (message.clientId && index.clientIds.has(message.clientId)) {
          base = list.filter((m) => m.clientId !== message.clientId);
          index = buildIndex(base);
        }
        const next = insertByTime(base, message);
        moveIndex(base, next, index, message);
        return setChannelMessages(state, channelId, next);
      }),

    updateMessage: (channelId, messageId, fields) =>
      set((state) => {
        const list = state.messages[channelId];
        if (!list) return state;
        return setChannelMessages(
          state,
          channelId,
          list.map((m) => (m.id === messageId ? { ...m, ...fields } : m)),
        );
      }),

    removeMessage: (channelId, messageId) =>
      set((state) => {
        const list = state.messages[channelId];
        if (!list) return state;
        const deletedAt = new Date().toISOString();
        return setChannelMessages(
          state,
          channelId,
          list.map((m) => (m.id === messageId ? { ...m, content: '[deleted]', deletedAt } : m)),
        );
      }),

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
        return setChannelMessages(state, channelId, [...older, ...list]);
      }),

    setUnreadCount: (channelId, count) =>
      set((state) =>
        state.unreadCounts[channelId] === count ? state : { unreadCounts: { ...state.unreadCounts, [channelId]: count } },
      ),

    setMentionCount: (channelId, count) =>
      set((state) =>
        state.mentionCounts[channelId] === count
          ? state
          : { mentionCounts: { ...state.mentionCounts, [channelId]: count } },
      ),

    clearUnreadCount: (channelId) =>
      set((state) => {
        const unreadCounts = withoutKey(state.unreadCounts, channelId);
        const mentionCounts = withoutKey(state.mentionCounts, channelId);
        if (unreadCounts === state.unreadCounts && mentionCounts === state.mentionCounts) return state;
        return { unreadCounts, mentionCounts };
      }),

    totalUnreadCount: () => Object.values(get().unreadCounts).reduce((sum, n) => sum + n, 0),

    setReadCursor: (channelId, at) =>
      set((state) => (state.readCursors[channelId] === at ? state : { readCursors: { ...state.readCursors, [channelId]: at } })),

    setThreadReplies: (rootId, replies) => set((state) => ({ threadReplies: { ...state.threadReplies, [rootId]: replies } })),

    addThreadReply: (rootId, reply) =>
      set((state) => {
        const list = state.threadReplies[rootId];
        if (!list || list.some((m) => m.id === reply.id)) return state;
        return { threadReplies: { ...state.threadReplies, [rootId]: [...list, reply] } };
      }),

    clearThreadReplies: (rootId) =>
      set((state) => {
        const threadReplies = withoutKey(state.threadReplies, rootId);
        return threadReplies === state.threadReplies ? state : { threadReplies };
      }),

    bumpAttachmentsVersion: (channelId) =>
      set((state) => ({
        attachmentsVersion: { ...state.attachmentsVersion, [channelId]: (state.attachmentsVersion[channelId] ?? 0) + 1 },
      })),

    bumpMembersVersion: (channelId) =>
      set((state) => ({
        membersVersion: { ...state.membersVersion, [channelId]: (state.membersVersion[channelId] ?? 0) + 1 },
      })),

    setDraft: (key, text) =>
      set((state) => (state.drafts[key] === text ? state : { drafts: { ...state.drafts, [key]: text } })),

    removeDraft: (key) =>
      set((state) => {
        const drafts = withoutKey(state.drafts, key);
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

    noteCountedReply: (rootId, replyId) => {
      let replies = countedReplies.get(rootId);
      if (!replies) {
        replies = new Set();
        countedReplies.set(rootId, replies);
      }
      if (replies.has(replyId)) return false;
      replies.add(replyId);
      return true;
    },

    reset: () => {
      countedReplies = new Map();
      set(emptyData());
    },
  };
};

/** A store of its own (tests, benchmarks); the views use `useAppStore`. */
export function createAppStore() {
  return createStore<AppState>()(appStoreInitializer);
}

/** The application store of the process. */
export const useAppStore = create<AppState>()(appStoreInitializer);

export type AppStoreApi = Pick<typeof useAppStore, 'getState' | 'setState' | 'subscribe'>;
