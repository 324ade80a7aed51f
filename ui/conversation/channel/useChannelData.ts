// Loading of the channel shown: the snapshot on opening and again on demand, and older
// pages going back. Store updates always go to the channel a request was made for; the
// page's own fields only follow answers for the channel still shown.
//
// A snapshot never replaces the list outright: it is merged through the open channel's
// subscription, which keeps what live events brought since the snapshot was built and
// replays the events after its sequence, and local sends are kept.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { useApi } from '../../api/context';
import { isApiError } from '../../api/errors';
import type { ChannelSnapshot, Id, Message } from '../../api/types';
import type { ChannelSubscriptionHandle } from '../../realtime/channelSubscription';
import { usePresenceStore } from '../../realtime/presenceStore';
import { mergeSnapshot } from '../../realtime/snapshotMerge';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';

export const PAGE_SIZE = 50;

/**
 * Waits before trying a failed snapshot load again, one per failure in a row; short for
 * the same reason as the replay's (only the channel shown is tried again).
 */
export const SNAPSHOT_RETRY_DELAYS_MS = [1000, 2000, 4000];

/** A refusal (a channel gone, access lost) stays one; the network and the server recover. */
function worthRetrying(error: unknown): boolean {
  if (!isApiError(error)) return true;
  return error.status >= 500 || error.status === 408 || error.status === 429;
}

export interface ChannelData {
  loading: boolean;
  hasMore: boolean;
  loadingOlder: boolean;
  lastReadMessageId: Id | null;
  eventsSeq: number | null;
  reloadLatest: () => void;
  loadOlder: () => void;
  /** Takes the open channel's running subscription (none while it has none). */
  attachStream: (handle: SnapshotTarget | null) => void;
}

export type SnapshotTarget = Pick<ChannelSubscriptionHandle, 'channelId' | 'applySnapshot' | 'gapFiller'>;

export function useChannelData(channelId: Id): ChannelData {
  const api = useApi();
  const channels = api.channels;
  const [loading, setLoading] = useState(true);
  const [hasMore, setHasMore] = useState(true);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [lastReadMessageId, setLastReadMessageId] = useState<Id | null>(null);
  const [eventsSeq, setEventsSeq] = useState<number | null>(null);

  // The channel shown now; answers for another one leave the page's fields alone.
  const shownRef = useRef<Id | null>(channelId);
  const hasMoreRef = useRef(true);
  const loadingOlderRef = useRef(false);
  const applyHasMore = useCallback((forChannel: Id, value: boolean) => {
    if (shownRef.current !== forChannel) return;
    hasMoreRef.current = value;
    setHasMore(value);
  }, []);

  const streamRef = useRef<SnapshotTarget | null>(null);
  const attachStream = useCallback((handle: SnapshotTarget | null) => {
    streamRef.current = handle;
  }, []);

  /**
   * Merges a snapshot's messages into the channel's list: through the channel's running
   * subscription when it has one; otherwise nothing live touches the list, and only the
   * local sends need keeping.
   */
  const installSnapshot = useCallback((forChannel: Id, snapshot: ChannelSnapshot) => {
    const messages: unknown = snapshot.messages;
    if (!Array.isArray(messages)) {
      // Taken as empty, it would wipe the list; the list on screen stays instead.
      console.warn('[ChannelPage] snapshot without a message list ignored for', forChannel);
      return;
    }
    const stream = streamRef.current;
    if (stream?.channelId === forChannel && typeof snapshot.eventsSeq === 'number') {
      stream.applySnapshot({ messages: messages as Message[], eventsSeq: snapshot.eventsSeq });
      return;
    }
    const store = useAppStore.getState();
    store.setMessages(forChannel, mergeSnapshot(messages as Message[], store.messages[forChannel]));
  }, []);

  // A failed load leaves the list as it was, stale and silent; it is tried again while the
  // channel is shown. One retry waits at a time.
  const retryRef = useRef<{ timer?: ReturnType<typeof setTimeout>; attempt: number }>({ attempt: 0 });
  const stopRetry = useCallback(() => {
    clearTimeout(retryRef.current.timer);
    retryRef.current = { attempt: 0 };
  }, []);

  // Whether the channel shown still waits for its first snapshot. Whichever load brings one
  // first ends the waiting: a reload after a reconnection need not wait for an opening
  // request stuck on the dead connection until its time-out.
  const awaitingFirstRef = useRef(true);

  /**
   * Loads the channel's snapshot into the store. The first one of the channel shown also
   * sets the page's read position and sequence and ends the loading; any one adds the
   * channel when the list lacks it.
   */
  const loadSnapshot = useCallback(
    function load(forChannel: Id): Promise<void> {
      const isShown = () => shownRef.current === forChannel;
      return channels.show(forChannel).then(
        (snapshot) => {
          installSnapshot(forChannel, snapshot);
          if (isShown()) {
            stopRetry();
            applyHasMore(forChannel, Boolean(snapshot.hasMore));
            if (awaitingFirstRef.current) {
              awaitingFirstRef.current = false;
              setLastReadMessageId(snapshot.lastReadMessageId ?? null);
              setEventsSeq(typeof snapshot.eventsSeq === 'number' ? snapshot.eventsSeq : null);
              setLoading(false);
            }
          }
          const channel = snapshot.channel;
          if (channel && !useAppStore.getState().channels.some((c) => c.id === channel.id)) {
            useAppStore.getState().addChannel(channel);
          }
          usePresenceStore.getState().registerAgentsFromMessages(snapshot.messages ?? []);
        },
        (error: unknown) => {
          const retry = retryRef.current;
          if (!isShown() || !worthRetrying(error) || retry.timer !== undefined) return;
          const delay = SNAPSHOT_RETRY_DELAYS_MS[Math.min(retry.attempt, SNAPSHOT_RETRY_DELAYS_MS.length - 1)];
          retry.attempt += 1;
          retry.timer = setTimeout(() => {
            retry.timer = undefined;
            if (isShown()) void load(forChannel);
          }, delay);
        },
      )
      .catch((error: unknown) => console.error('[ChannelPage] snapshot not applied for', forChannel, error));
    },
    [channels, installSnapshot, applyHasMore, stopRetry],
  );

  // A layout effect: the snapshot request leaves at the commit of the new page instead of
  // after its first paint, which is the time a request takes on a local network.
  useLayoutEffect(() => {
    shownRef.current = channelId;
    awaitingFirstRef.current = true;
    const app = useAppStore.getState();
    app.setActiveChannel(channelId);
    // A channel seen before shows the rows it kept at once; its snapshot catches up in place.
    // One with unread messages waits for the snapshot, which opens it at the unread divider.
    const cached = (app.messages[channelId]?.length ?? 0) > 0 && !((app.unreadCounts[channelId] ?? 0) > 0);
    setLoading(!cached);
    setLastReadMessageId(null);
    setEventsSeq(null);
    hasMoreRef.current = true;
    setHasMore(true);
    loadingOlderRef.current = false;
    setLoadingOlder(false);

    const isShown = () => shownRef.current === channelId;
    // A failed opening shows what the store holds meanwhile; the retry brings the rest.
    void loadSnapshot(channelId).finally(() => {
      if (isShown()) setLoading(false);
    });

    channels
      .activeProject(channelId)
      .then((answer) => {
        const projects = useProjectActivityStore.getState();
        const project = answer?.project;
        if (project) {
          projects.setActivity(
            channelId,
            { ...project, progress: project.progress ?? { done: 0, total: 0 } },
            answer.tickets ?? [],
          );
        } else {
          projects.clearActivity(channelId);
        }
      })
      .catch((error: unknown) => console.error('[ChannelPage] Failed to fetch active project:', error));

    return () => {
      shownRef.current = null;
      stopRetry();
      // What the list can show again at once when the channel is opened (its latest
      // page); older pages come back by request as the user scrolls up.
      useAppStore.getState().releaseChannel(channelId, PAGE_SIZE);
      useAppStore.getState().setActiveChannel(null);
    };
  }, [channelId, channels, loadSnapshot, stopRetry]);

  // The snapshot rather than the messages page: only the snapshot tells the sequence it
  // was built at, which the merge needs.
  const reloadLatest = useCallback(() => {
    const forChannel = shownRef.current;
    if (forChannel) void loadSnapshot(forChannel);
  }, [loadSnapshot]);

  const loadOlder = useCallback(() => {
    const forChannel = shownRef.current;
    if (!forChannel || loadingOlderRef.current || !hasMoreRef.current) return;
    const oldest = useAppStore.getState().messages[forChannel]?.[0];
    if (!oldest) return;
    loadingOlderRef.current = true;
    setLoadingOlder(true);
    // Events about these messages that arrive while the page is on its way find nothing
    // loaded and are dropped: they are replayed once the page is in.
    const stream = streamRef.current?.channelId === forChannel ? streamRef.current : null;
    const seenBefore = stream?.gapFiller.knownSeq() ?? 0;
    channels
      .messages(forChannel, { before: oldest.id, limit: PAGE_SIZE })
      .then((page) => {
        useAppStore.getState().prependMessages(forChannel, page.messages ?? []);
        applyHasMore(forChannel, Boolean(page.hasMore));
        if (stream && !stream.gapFiller.cancelled && stream.gapFiller.knownSeq() > seenBefore) {
          void stream.gapFiller.replay(seenBefore);
        }
      })
      .catch(() => {})
      .finally(() => {
        if (shownRef.current !== forChannel) return;
        loadingOlderRef.current = false;
        setLoadingOlder(false);
      });
  }, [channels, applyHasMore]);

  return { loading, hasMore, loadingOlder, lastReadMessageId, eventsSeq, reloadLatest, loadOlder, attachStream };
}
