// Fills the channel list and the counters: when the session starts, after the real-time
// connection comes back, and when the window returns to the foreground.
import type { Channel, ChannelListResponse, UnreadCounts } from '../api/types';
import type { PresenceState } from '../realtime/presenceStore';
import type { AppStoreApi } from './appStore';

/** A foreground refresh within this long after a full load only refreshes the counters. */
export const FULL_LOAD_THRESHOLD_MS = 20000;

export interface ChannelLoaderDeps {
  listChannels: () => Promise<ChannelListResponse>;
  listDirects: () => Promise<ChannelListResponse>;
  unreadCounts: () => Promise<UnreadCounts>;
  /** Renews an expiring access token; its failure is ignored. */
  proactiveRefresh: () => Promise<unknown>;
  app: Pick<AppStoreApi, 'getState'>;
  presence: { getState: () => PresenceState };
  now?: () => number;
}

export interface ChannelLoader {
  fullLoad: () => Promise<void>;
  foregroundRefresh: () => Promise<void>;
  /** Answers that arrive afterwards are dropped (the session has gone). */
  cancel: () => void;
}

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

export function createChannelLoader(deps: ChannelLoaderDeps): ChannelLoader {
  const now = deps.now ?? Date.now;
  let lastFullLoadAt: number | null = null;
  let refreshing = false;
  let cancelled = false;

  const applyCounts = (counts: UnreadCounts) => {
    const app = deps.app.getState();
    for (const [channelId, count] of Object.entries(counts?.unreadCounts ?? {})) app.setUnreadCount(channelId, count);
    for (const [channelId, count] of Object.entries(counts?.mentionCounts ?? {})) app.setMentionCount(channelId, count);
    const active = deps.app.getState().activeChannelId;
    if (active) deps.app.getState().clearUnreadCount(active);
  };

  const fullLoad = async () => {
    let answers: [ChannelListResponse, ChannelListResponse, UnreadCounts];
    try {
      answers = await Promise.all([deps.listChannels(), deps.listDirects(), deps.unreadCounts()]);
    } catch (error) {
      if (!cancelled) console.error('Failed to load channels:', error);
      return;
    }
    if (cancelled) return;
    const [channelAnswer, directAnswer, counts] = answers;
    const channels = mergeChannelLists(channelsOf(directAnswer), channelsOf(channelAnswer));
    deps.app.getState().setChannels(channels);
    deps.presence.getState().registerAgentsFromChannels(channels);
    applyCounts(counts);
    lastFullLoadAt = now();
  };

  const refreshCounts = async () => {
    try {
      const counts = await deps.unreadCounts();
      if (!cancelled) applyCounts(counts);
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

  return {
    fullLoad,
    foregroundRefresh,
    cancel: () => {
      cancelled = true;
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
