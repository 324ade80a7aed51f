// The channel page's hook over the open channel's stream subscription.
import { useCallback, useEffect, useRef } from 'react';
import { useApi } from '../api/context';
import type { Id } from '../api/types';
import { startChannelSubscription, type ChannelSubscriptionHandle } from './channelSubscription';
import { useRealtime } from './RealtimeProvider';

export interface UseChannelSubscriptionOptions {
  channelId: Id | null | undefined;
  currentUserId?: Id;
  enabled?: boolean;
  /** The snapshot's `eventsSeq`; absent until the snapshot has arrived. */
  startingSeq?: number | null;
  onReset: () => void;
  /** Told of each running subscription, and of none when it stops. */
  onHandle?: (handle: ChannelSubscriptionHandle | null) => void;
}

export function useChannelSubscription({
  channelId,
  currentUserId,
  enabled = true,
  startingSeq,
  onReset,
  onHandle,
}: UseChannelSubscriptionOptions): { sendTyping: () => void } {
  const realtime = useRealtime();
  const api = useApi();
  // The latest sequence and reset handler are used without restarting the subscription.
  const startingSeqRef = useRef(startingSeq);
  const onResetRef = useRef(onReset);
  const onHandleRef = useRef(onHandle);
  const handleRef = useRef<ChannelSubscriptionHandle | null>(null);
  useEffect(() => {
    startingSeqRef.current = startingSeq;
    onResetRef.current = onReset;
    onHandleRef.current = onHandle;
  });

  const channels = api.channels;
  useEffect(() => {
    if (!enabled || !channelId) return undefined;
    const handle = startChannelSubscription({
      channelId,
      currentUserId,
      subscribeToChannel: realtime.subscribeToChannel,
      fetchEvents: (id, since) => channels.events(id, since),
      startingSeq: () => startingSeqRef.current,
      onReset: () => onResetRef.current(),
    });
    handleRef.current = handle;
    onHandleRef.current?.(handle);
    return () => {
      handle.stop();
      if (handleRef.current === handle) handleRef.current = null;
      onHandleRef.current?.(null);
    };
  }, [channelId, currentUserId, enabled, realtime, channels]);

  const sendTyping = useCallback(() => handleRef.current?.sendTyping(), []);
  return { sendTyping };
}
