// Who is online or away, custom statuses, which actors are agents, and the short-lived
// lists of who is typing or working in each channel.
import { create } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { Channel, Id, Message } from '../api/types';
import { batchable, type Batchable, type BatchTools } from '../state/batch';
import { dropKey, putKey } from '../state/maps';

export type PresenceStatus = 'online' | 'away' | 'offline';
export type BadgeStatus = PresenceStatus | 'agent';

export interface CustomStatus {
  emoji: string | null;
  text: string | null;
}

export interface ActivityEntry {
  userId: Id;
  userName: string;
  /** When the entry was last set, ms since the epoch. */
  timestamp: number;
  status?: string;
  kind: 'typing' | 'agent_activity';
  label?: string;
  missionId?: string;
  runId?: string;
}

export interface AgentActivityOptions {
  label?: string;
  missionId?: string;
  runId?: string;
}

export const TYPING_LIFETIME_MS = 5000;
export const AGENT_ACTIVITY_LIFETIME_MS = 120000;

export interface PresenceState extends Batchable {
  onlineUsers: Record<Id, true>;
  awayUsers: Record<Id, true>;
  customStatuses: Record<Id, CustomStatus>;
  agentUserIds: Record<Id, true>;
  myStatus: 'online' | 'away';
  myCustomStatus: CustomStatus | null;
  typingUsers: Record<Id, ActivityEntry[]>;

  setOnline: (userId: Id) => void;
  setAway: (userId: Id) => void;
  setOffline: (userId: Id) => void;
  isOnline: (userId: Id) => boolean;
  getPresenceStatus: (userId: Id) => PresenceStatus;
  getBadgeStatus: (actorId: Id, actorType?: string | null) => BadgeStatus;
  setCustomStatus: (userId: Id, emoji: string | null | undefined, text: string | null | undefined) => void;
  clearCustomStatus: (userId: Id) => void;
  setMyStatus: (status: 'online' | 'away') => void;
  setMyCustomStatus: (emoji: string | null | undefined, text: string | null | undefined) => void;
  clearMyCustomStatus: () => void;
  registerAgent: (actorId: Id) => void;
  registerAgentsFromChannels: (channels: Channel[]) => void;
  registerAgentsFromMessages: (messages: Message[]) => void;
  addTyping: (channelId: Id, userId: Id, userName: string, status?: string) => void;
  addAgentActivity: (
    channelId: Id,
    agentId: Id,
    agentName: string,
    status: string | undefined,
    options?: AgentActivityOptions,
  ) => void;
  endAgentActivity: (channelId: Id, agentId: Id, options?: { missionId?: string; runId?: string }) => void;
  clearStaleTyping: () => void;
  reset: () => void;
}

type PresenceData = Pick<
  PresenceState,
  'onlineUsers' | 'awayUsers' | 'customStatuses' | 'agentUserIds' | 'myStatus' | 'myCustomStatus' | 'typingUsers'
>;

function emptyData(): PresenceData {
  return {
    onlineUsers: {},
    awayUsers: {},
    customStatuses: {},
    agentUserIds: {},
    myStatus: 'online',
    myCustomStatus: null,
    typingUsers: {},
  };
}

function isAgentType(type: string | null | undefined): boolean {
  return type != null && type !== 'User';
}

function lifetimeOf(entry: ActivityEntry): number {
  return entry.kind === 'typing' ? TYPING_LIFETIME_MS : AGENT_ACTIVITY_LIFETIME_MS;
}

function withEntry(tools: BatchTools, state: PresenceState, channelId: Id, entry: ActivityEntry): Partial<PresenceState> {
  const list = (state.typingUsers[channelId] ?? []).filter((e) => e.userId !== entry.userId);
  list.push(entry);
  return { typingUsers: putKey(tools, state.typingUsers, channelId, list) };
}

function withAgents(tools: BatchTools, state: PresenceState, ids: Iterable<Id>): PresenceState | Partial<PresenceState> {
  let agentUserIds: Record<Id, true> | null = null;
  for (const id of ids) {
    if (state.agentUserIds[id] || agentUserIds?.[id]) continue;
    agentUserIds ??= tools.own(state.agentUserIds);
    agentUserIds[id] = true;
  }
  return agentUserIds ? { agentUserIds } : state;
}

const initializer = batchable<PresenceState>((set, get, tools) => ({
  ...emptyData(),

  setOnline: (userId) =>
    set((state) => {
      if (state.onlineUsers[userId] && !state.awayUsers[userId]) return state;
      return { onlineUsers: putKey(tools, state.onlineUsers, userId, true), awayUsers: dropKey(tools, state.awayUsers, userId) };
    }),

  setAway: (userId) =>
    set((state) => {
      if (state.awayUsers[userId] && !state.onlineUsers[userId]) return state;
      return { onlineUsers: dropKey(tools, state.onlineUsers, userId), awayUsers: putKey(tools, state.awayUsers, userId, true) };
    }),

  setOffline: (userId) =>
    set((state) => {
      if (!state.onlineUsers[userId] && !state.awayUsers[userId]) return state;
      return { onlineUsers: dropKey(tools, state.onlineUsers, userId), awayUsers: dropKey(tools, state.awayUsers, userId) };
    }),

  isOnline: (userId) => get().onlineUsers[userId] === true,

  getPresenceStatus: (userId) => {
    const state = get();
    if (state.awayUsers[userId]) return 'away';
    if (state.onlineUsers[userId]) return 'online';
    return 'offline';
  },

  getBadgeStatus: (actorId, actorType) => {
    if (isAgentType(actorType) || get().agentUserIds[actorId]) return 'agent';
    return get().getPresenceStatus(actorId);
  },

  setCustomStatus: (userId, emoji, text) =>
    set((state) => ({
      customStatuses: putKey(tools, state.customStatuses, userId, { emoji: emoji ?? null, text: text ?? null }),
    })),

  clearCustomStatus: (userId) =>
    set((state) => {
      const customStatuses = dropKey(tools, state.customStatuses, userId);
      return customStatuses === state.customStatuses ? state : { customStatuses };
    }),

  setMyStatus: (status) => set((state) => (state.myStatus === status ? state : { myStatus: status })),

  setMyCustomStatus: (emoji, text) =>
    set({ myCustomStatus: emoji || text ? { emoji: emoji ?? null, text: text ?? null } : null }),

  clearMyCustomStatus: () => set({ myCustomStatus: null }),

  registerAgent: (actorId) => set((state) => withAgents(tools, state, [actorId])),

  registerAgentsFromChannels: (channels) =>
    set((state) =>
      withAgents(
        tools,
        state,
        channels
          .filter((c) => c.channelType === 'direct' && c.otherMemberId && isAgentType(c.otherMemberType))
          .map((c) => c.otherMemberId as Id),
      ),
    ),

  registerAgentsFromMessages: (messages) =>
    set((state) =>
      withAgents(
        tools,
        state,
        messages.filter((m) => isAgentType(m.senderType)).map((m) => m.senderId),
      ),
    ),

  addTyping: (channelId, userId, userName, status) =>
    set((state) =>
      withEntry(tools, state, channelId, { userId, userName, timestamp: Date.now(), status, kind: 'typing' }),
    ),

  addAgentActivity: (channelId, agentId, agentName, status, options = {}) =>
    set((state) =>
      withEntry(tools, state, channelId, {
        userId: agentId,
        userName: agentName,
        timestamp: Date.now(),
        status,
        kind: 'agent_activity',
        label: options.label,
        missionId: options.missionId,
        runId: options.runId,
      }),
    ),

  endAgentActivity: (channelId, agentId, options = {}) =>
    set((state) => {
      const list = state.typingUsers[channelId];
      const entry = list?.find((e) => e.userId === agentId && e.kind === 'agent_activity');
      if (!list || !entry) return state;
      if (options.missionId && entry.missionId && options.missionId !== entry.missionId) return state;
      if (options.runId && entry.runId && options.runId !== entry.runId) return state;
      return { typingUsers: putKey(tools, state.typingUsers, channelId, list.filter((e) => e !== entry)) };
    }),

  clearStaleTyping: () =>
    set((state) => {
      const channelIds = Object.keys(state.typingUsers);
      if (channelIds.length === 0) return state;
      const now = Date.now();
      let dropped = false;
      const typingUsers: Record<Id, ActivityEntry[]> = {};
      for (const channelId of channelIds) {
        const list = state.typingUsers[channelId];
        const kept = list.filter((e) => now - e.timestamp < lifetimeOf(e));
        if (kept.length !== list.length) dropped = true;
        if (kept.length === 0) {
          dropped = true;
          continue;
        }
        typingUsers[channelId] = kept.length === list.length ? list : kept;
      }
      return dropped ? { typingUsers } : state;
    }),

  reset: () => set(emptyData()),
}));

export function createPresenceStore() {
  return createStore<PresenceState>()(initializer);
}

/** The presence store of the process. */
export const usePresenceStore = create<PresenceState>()(initializer);
