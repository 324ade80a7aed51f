// The open channel's live stream: subscription, gap filler and dispatch with the options
// of the channel page's own stream.
import type { ChannelEventPage, Id, Message } from '../api/types';
import { useAppStore, type AppStoreApi } from '../state/appStore';
import { batchStores } from '../state/batch';
import { useProjectActivityStore } from '../state/projectActivityStore';
import { dispatchChannelEvent } from './dispatcher';
import { GapFiller } from './gapFiller';
import { MessageVersions } from './messageVersions';
import { usePresenceStore } from './presenceStore';
import { mergeSnapshot } from './snapshotMerge';
import type { Subscription } from './transport';

export interface ChannelStreamStores {
  app: AppStoreApi;
  presence: Pick<typeof usePresenceStore, 'getState'>;
  projects: Pick<typeof useProjectActivityStore, 'getState'>;
}

export const processStores: ChannelStreamStores = {
  app: useAppStore,
  presence: usePresenceStore,
  projects: useProjectActivityStore,
};

/** Runs `apply` as one batch of the three stores the dispatcher writes. */
export function batchStreamStores(stores: ChannelStreamStores, apply: () => void): void {
  batchStores([stores.app.getState(), stores.presence.getState(), stores.projects.getState()], apply);
}

export interface ChannelSubscriptionParams {
  channelId: Id;
  currentUserId?: Id;
  subscribeToChannel: (channelId: Id) => Subscription;
  fetchEvents: (channelId: Id, sinceSeq: number) => Promise<ChannelEventPage>;
  /** Read at every use, so the latest snapshot sequence counts without a restart. */
  startingSeq: () => number | null | undefined;
  /** Read at every use, likewise. */
  onReset: () => void;
  stores?: ChannelStreamStores;
}

export interface ChannelSubscriptionHandle {
  readonly channelId: Id;
  readonly gapFiller: GapFiller;
  /** Performs "typing" on the stream; throttling is the caller's. */
  sendTyping: () => void;
  /**
   * Merges a fresh snapshot of the channel's latest messages into the list. What live events
   * newer than the snapshot brought is kept, local sends are kept, and the events after the
   * snapshot's sequence are replayed on top (those already applied change nothing).
   */
  applySnapshot: (snapshot: { messages: Message[]; eventsSeq: number }) => void;
  stop: () => void;
}

export function startChannelSubscription(params: ChannelSubscriptionParams): ChannelSubscriptionHandle {
  const stores = params.stores ?? processStores;
  let subscription: Subscription | null = params.subscribeToChannel(params.channelId);
  const versions = new MessageVersions();
  // Stand-ins for the transport's subscription (tests) may not queue frames.
  const flushLive = () => subscription?.flush?.();
  const gapFiller = new GapFiller({
    channelId: params.channelId,
    dispatch: (event) =>
      dispatchChannelEvent(stores.app.getState(), stores.presence.getState(), event, stores.projects.getState(), {
        channelId: params.channelId,
        currentUserId: params.currentUserId || undefined,
        routeThreadReplies: true,
        bumpAttachmentsVersion: true,
        bumpMembersVersion: true,
        applyReactions: true,
        versions,
      }),
    fetchEvents: params.fetchEvents,
    startingSeq: () => params.startingSeq() ?? null,
    onReset: () => params.onReset(),
    // Live frames still queued in the transport are older than the page: they go first.
    applyPage: (apply) => {
      flushLive();
      batchStreamStores(stores, apply);
    },
  });
  subscription.onReceived((message) => {
    try {
      gapFiller.onEvent(message);
    } catch (error) {
      console.error('[VELNIX-RT] channel event failed', error);
    }
  });
  return {
    channelId: params.channelId,
    gapFiller,
    sendTyping: () => subscription?.perform('typing'),
    applySnapshot: ({ messages, eventsSeq }) => {
      if (gapFiller.cancelled) return;
      flushLive();
      const app = stores.app.getState();
      const local = app.messages[params.channelId];
      app.setMessages(params.channelId, mergeSnapshot(messages, local, { seq: eventsSeq, versions }));
      gapFiller.noteSnapshot(eventsSeq);
      // Also when no later event was seen: one committed between the snapshot and the
      // stream's (re)subscription reached nobody, and no live event may come to reveal it.
      void gapFiller.replay(eventsSeq);
    },
    stop: () => {
      // Frames received before the stop are applied, as they would have been on arrival.
      flushLive();
      gapFiller.cancel();
      subscription?.unsubscribe();
      subscription = null;
    },
  };
}
