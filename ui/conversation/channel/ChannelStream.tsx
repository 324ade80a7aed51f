// The channel's real-time stream, present only where the session has a transport.
import { useContext, useEffect } from 'react';
import type { Id } from '../../api/types';
import type { ChannelSubscriptionHandle } from '../../realtime/channelSubscription';
import { RealtimeContext } from '../../realtime/RealtimeProvider';
import { useChannelSubscription } from '../../realtime/useChannelSubscription';

interface ChannelStreamProps {
  channelId: Id;
  currentUserId: Id;
  startingSeq: number | null;
  onReset: () => void;
  onSendTyping: (send: (() => void) | null) => void;
  /** Told of the running subscription, through which snapshots are merged. */
  onHandle: (handle: ChannelSubscriptionHandle | null) => void;
}

function Subscribed({ channelId, currentUserId, startingSeq, onReset, onSendTyping, onHandle }: ChannelStreamProps) {
  const { sendTyping } = useChannelSubscription({
    channelId,
    currentUserId: currentUserId || undefined,
    startingSeq,
    onReset,
    onHandle,
  });
  useEffect(() => {
    onSendTyping(sendTyping);
    return () => onSendTyping(null);
  }, [sendTyping, onSendTyping]);
  return null;
}

export function ChannelStream(props: ChannelStreamProps) {
  const realtime = useContext(RealtimeContext);
  return realtime ? <Subscribed {...props} /> : null;
}

/** Runs `reload` when the transport's connection comes back after a loss. */
export function useReestablished(reload: () => void): void {
  const realtime = useContext(RealtimeContext);
  useEffect(() => realtime?.transport.onReestablished(reload), [realtime, reload]);
}
