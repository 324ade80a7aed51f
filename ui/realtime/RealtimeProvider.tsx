// Makes the session's transport and `subscribeToChannel` available to every view.
import { createContext, useContext, useMemo, type ReactNode } from 'react';
import type { Id } from '../api/types';
import type { RealtimeTransport, Subscription } from './transport';

export const CHANNEL_STREAM = 'Velnix::ChannelStreamChannel';
export const PRESENCE_CHANNEL = 'Velnix::PresenceChannel';
export const PUBSUB_CHANNEL = '$pubsub';

export interface RealtimeContextValue {
  transport: RealtimeTransport;
  subscribeToChannel: (channelId: Id) => Subscription;
}

export function createRealtimeContextValue(transport: RealtimeTransport): RealtimeContextValue {
  return {
    transport,
    subscribeToChannel: (channelId) => transport.subscribe(CHANNEL_STREAM, { channel_id: channelId }),
  };
}

export const RealtimeContext = createContext<RealtimeContextValue | null>(null);

export function RealtimeProvider({ transport, children }: { transport: RealtimeTransport; children?: ReactNode }) {
  const value = useMemo(() => createRealtimeContextValue(transport), [transport]);
  return <RealtimeContext.Provider value={value}>{children}</RealtimeContext.Provider>;
}

export function useRealtime(): RealtimeContextValue {
  const value = useContext(RealtimeContext);
  if (!value) throw new Error('useRealtime must be used within a RealtimeProvider');
  return value;
}
