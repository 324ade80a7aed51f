// Fills the channel list and the counters: when the session starts, after the real-time
// connection comes back, and when the window returns to the foreground.
//
// Answers can arrive out of order, and after live events that are newer than the state
// the server answered from. Only the newest answer is applied, and never over a live
// change made after its request started: a counter set by an "unread_update", a channel
// added or removed by the stream.
import { create } from 'zustand';
import type { Channel, ChannelListResponse, Id, UnreadCounts } from '../api/types';
import type { PresenceState } from '../realtime/presenceStore';
import type { AppState, AppStoreApi } from './appStore';

/** A foreground refresh within this long after a full load only refreshes the counters. */
export const FULL_LOAD_THRESHOLD_MS = 20000;

export interface ChannelLoaderDeps {
  listChannels: () => Promise<ChannelListResponse>;
  listDirects: () => Promise<ChannelListResponse>;
  unreadCounts: () => Promise<UnreadCounts>;
  /** Renews an expiring access token; its failure is ignored. */
  proactiveRefresh: () => Promise<unknown>;
  app: Pick<AppStoreApi, 'getState' | 'subscribe'>;
  presence: { getState: () => PresenceState };
  /** Where the outcome of full loads is shown; the process-wide status by default. */
  status?: ChannelLoadStatusStore;
  now?: () => number;
}

export interface ChannelLoader {
  fullLoad: () => Promise<void>;
  foregroundRefresh: () => Promise<void>;
  /** Answers that arrive afterwards are dropped (the session has gone). */
  cancel: () => void;
}

export interface ChannelLoadStatus {
  /** The newest full load failed and nothing newer has loaded since. */
  failed: boolean;
  /** A full load is running. */
  loading: boolean;
  /** Runs a full load again (nothing when no loader runs). */
  retry: () => void;
}

export type ChannelLoadStatusStore = {
  getState: () => ChannelLoadStatus;
  setState: (partial: Partial<ChannelLoadStatus>) => void;
};

const IDLE_STATUS: ChannelLoadStatus = { failed: false, loading: false, retry: () => {} };

/** The outcome of the session's full loads, for the views that say loading failed. */
export const useChannelLoadStatus = create<ChannelLoadStatus>()(() => IDLE_STATUS);

function channelsOf(answer: ChannelListResponse | null | undefined): Channel[] {
  return Array.isArray(answer?.channels) ? answer.channels : [];
}

/** Direct conversations first, then the channel list; the first record of each id wins. */
export function mergeChannelLists(directs: Channel[], channels: Channel[]): Channel[] {
  const seen = new Set<string>();
  const merged: Channel[] = [];
  for (const channel of [...directs, ...channels]) {
    if (!channel || seen.has(channel.id)) continue;
    seen.add(channel.id);
    merged.push(channel);
  }
  return merged;
}

/** Ids of the channels that one list holds and the other does not. */
function changedIds(next: Channel[], previous: Channel[]): Id[] {
  if (next.length === previous.length && next.every((channel, i) => channel.id === previous[i].id)) return [];
  const before = new Set(previous.map((channel) => channel.id));
  const after = new Set(next.map((channel) => channel.id));
  return [...next.filter((c) => !before.has(c.id)), ...previous.filter((c) => !after.has(c.id))].map((c) => c.id);
}

function changedKeys(next: Record<Id, number>, previous: Record<Id, number>): Id[] {
  if (next === previous) return [];
  const keys = new Set([...Object.keys(next), ...Object.keys(previous)]);
  return [...keys].filter((key) => next[key] !== previous[key]);
}

export function createChannelLoader(deps: ChannelLoaderDeps): ChannelLoader {
  const now = deps.now ?? Date.now;
  const status = deps.status ?? useChannelLoadStatus;
  let lastFullLoadAt: number | null = null;
  let refreshing = false;
  let cancelled = false;

  // Order of requests and live changes: each request and each live change takes the next
  // stamp; an answer is newer than a change only when its request has the higher stamp.
  let clock = 0;
  let listAppliedAt = 0;
  let countsAppliedAt = 0;
  let fullLoadsRunning = 0;
  const liveCountAt = new Map<Id, number>();
  const liveListAt = new Map<Id, number>();
  let applying = false;
  const stopWatching = deps.app.subscribe((state: AppState, previous: AppState) => {
    if (applying) return;
    for (const id of changedKeys(state.unreadCounts, previous.unreadCounts)) liveCountAt.set(id, ++clock);
    for (const id of changedKeys(state.mentionCounts, previous.mentionCounts)) liveCountAt.set(id, ++clock);
    if (state.channels !== previous.channels) {
      for (const id of changedIds(state.channels, previous.channels)) liveListAt.set(id, ++clock);
    }
  });

  const asLoader = (apply: () => void) => {
    applying = true;
    try {
      apply();
    } finally {
      applying = false;
    }
  };

  const applyCounts = (counts: UnreadCounts, askedAt: number) => {
    if (askedAt < countsAppliedAt) return;
    countsAppliedAt = askedAt;
    const newer = (channelId: Id) => (liveCountAt.get(channelId) ?? 0) > askedAt;
    asLoader(() => {
      const app = deps.app.getState();
      for (const [channelId, count] of Object.entries(counts?.unreadCounts ?? {})) {
        if (!newer(channelId)) app.setUnreadCount(channelId, count);
      }
      for (const [channelId, count] of Object.entries(counts?.mentionCounts ?? {})) {
        if (!newer(channelId)) app.setMentionCount(channelId, count);
      }
      const active = deps.app.getState().activeChannelId;
      if (active) deps.app.getState().clearUnreadCount(active);
    });
  };

  /** The answer's list, with the channels the stream added or removed since it was asked for. */
  const withLiveChanges = (answered: Channel[], askedAt: number): Channel[] => {
    const current = deps.app.getState().channels;
    const currentIds = new Set(current.map((channel) => channel.id));
    const answeredIds = new Set(answered.map((channel) => channel.id));
    const changedSince = (id: Id) => (liveListAt.get(id) ?? 0) > askedAt;
    const addedLive = current.filter((channel) => !answeredIds.has(channel.id) && changedSince(channel.id));
    const kept = answered.filter((channel) => currentIds.has(channel.id) || !changedSince(channel.id));
    return addedLive.length === 0 && kept.length === answered.length ? answered : [...addedLive, ...kept];
  };

  const applyList = (answered: Channel[], askedAt: number) => {
    if (askedAt < listAppliedAt) return;
    listAppliedAt = askedAt;
    const channels = withLiveChanges(answered, askedAt);
    asLoader(() => deps.app.getState().setChannels(channels));
    deps.presence.getState().registerAgentsFromChannels(channels);
  };

  const fullLoad = async () => {
    const askedAt = ++clock;
    fullLoadsRunning += 1;
    status.setState({ loading: true });
    let answers: [ChannelListResponse, ChannelListResponse, UnreadCounts] | null = null;
    try {
      answers = await Promise.all([deps.listChannels(), deps.listDirects(), deps.unreadCounts()]);
    } catch (error) {
      if (!cancelled) console.error('Failed to load channels:', error);
    } finally {
      fullLoadsRunning -= 1;
    }
    if (cancelled) return;
    if (!answers) {
      // A newer load that succeeded already shows the newer state.
      if (askedAt > listAppliedAt) status.setState({ failed: true });
      if (fullLoadsRunning === 0) status.setState({ loading: false });
      return;
    }
    const [channelAnswer, directAnswer, counts] = answers;
    applyList(mergeChannelLists(channelsOf(directAnswer), channelsOf(channelAnswer)), askedAt);
    applyCounts(counts, askedAt);
    if (listAppliedAt === askedAt) {
      lastFullLoadAt = now();
      status.setState({ failed: false });
    }
    if (fullLoadsRunning === 0) status.setState({ loading: false });
  };

  const refreshCounts = async () => {
    const askedAt = ++clock;
    try {
      const counts = await deps.unreadCounts();
      if (!cancelled) applyCounts(counts, askedAt);
    } catch {
      // The counters on screen stay until the next refresh.
    }
  };

  const foregroundRefresh = async () => {
    if (refreshing) return;
    refreshing = true;
    try {
      try {
        await deps.proactiveRefresh();
      } catch {
        // A failed renewal shows up on the next request.
      }
      if (lastFullLoadAt === null || now() - lastFullLoadAt > FULL_LOAD_THRESHOLD_MS) await fullLoad();
      else await refreshCounts();
    } finally {
      refreshing = false;
    }
  };

  status.setState({ ...IDLE_STATUS, retry: () => void fullLoad() });

  return {
    fullLoad,
    foregroundRefresh,
    cancel: () => {
      if (cancelled) return;
      cancelled = true;
      stopWatching();
      status.setState(IDLE_STATUS);
    },
  };
}

export interface ChannelLoaderTriggers {
  /** Registers a re-established listener; answers its removal. */
  onReestablished?: (callback: () => void) => () => void;
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  doc?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
}

/** Runs the full load now and follows the triggers; answers the stop operation. */
export function runChannelLoader(loader: ChannelLoader, triggers: ChannelLoaderTriggers = {}): () => void {
  const target = triggers.target ?? window;
  const doc = triggers.doc ?? document;
  const onFocus = () => void loader.foregroundRefresh();
  const onVisibility = () => {
    if (doc.visibilityState === 'visible') void loader.foregroundRefresh();
  };
  const removeReestablished = triggers.onReestablished?.(() => {
    console.info('[VELNIX-RT] connection reestablished -> refetching channels + counts');
    void loader.fullLoad();
  });
  target.addEventListener('focus', onFocus);
  doc.addEventListener('visibilitychange', onVisibility);
  void loader.fullLoad();
  return () => {
    target.removeEventListener('focus', onFocus);
    doc.removeEventListener('visibilitychange', onVisibility);
    removeReestablished?.();
    loader.cancel();
  };
}
