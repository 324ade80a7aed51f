// Plugs the real-time services and the channel loader into the signed-in shell, in the
// shell's start order: transport (then disconnected last) with its token renewal, wake
// signals and live status, presence subscription with its heartbeat, channel loader; and
// empties the per-user stores at sign-out.
import type { ReactNode } from 'react';
import { createChannelsApi, createDirectsApi } from '../api/catalog';
import {
  registerSessionProvider,
  registerSessionService,
  registerSignOutReset,
  SESSION_PHASES,
} from '../session/sessionServices';
import { useSessionService } from '../session/SignedInShell';
import { useAppStore } from '../state/appStore';
import { createChannelLoader, runChannelLoader } from '../state/channelLoader';
import { resetUserStores } from '../state/resetUserStores';
import { batchStreamStores, processStores } from './channelSubscription';
import { createFetchOnce } from './fetchOnce';
import { watchLiveStatus } from './liveStatus';
import { startPresenceSubscription } from './presenceSubscription';
import { usePresenceStore } from './presenceStore';
import { startRealtimeSession } from './realtimeSession';
import { RealtimeProvider } from './RealtimeProvider';
import { RealtimeTransport } from './transport';
import { watchWakeSignals } from './wakeSignals';

export const REALTIME_SERVICE = 'realtime';

function RealtimeSessionProvider({ children }: { children: ReactNode }) {
  const transport = useSessionService<RealtimeTransport>(REALTIME_SERVICE);
  if (!transport) return <>{children}</>;
  return <RealtimeProvider transport={transport}>{children}</RealtimeProvider>;
}

/** Registers everything once; answers the removal (tests). */
export function installRealtimeSession(): () => void {
  const removals = [
    registerSessionService({
      name: REALTIME_SERVICE,
      phase: SESSION_PHASES.transport,
      start: ({ baseUrl, authStore, client }) => {
        // Bursts of frames are applied as one store batch.
        const transport = new RealtimeTransport({ batch: (deliver) => batchStreamStores(processStores, deliver) });
        const session = startRealtimeSession({ transport, baseUrl, authStore, renewSession: () => client.renewSession() });
        const stopWake = watchWakeSignals({
          nudge: (provenWithinMs) => {
            if (transport.waitsForToken()) session.nudgeRenewal();
            else transport.nudge(provenWithinMs);
          },
        });
        const stopStatus = watchLiveStatus(transport);
        const stop = () => {
          session.stop();
          stopWake();
          stopStatus();
        };
        return { value: transport, stop, finalize: session.finalize };
      },
    }),
    registerSessionService({
      name: 'presence',
      phase: SESSION_PHASES.presence,
      start: ({ client, serviceValue }) => {
        const transport = serviceValue<RealtimeTransport>(REALTIME_SERVICE);
        if (!transport) return;
        const channels = createChannelsApi(client);
        const stop = startPresenceSubscription({
          transport,
          app: useAppStore,
          presence: usePresenceStore,
          onMissingChannel: createFetchOnce({ show: channels.show, app: useAppStore, presence: usePresenceStore }),
        });
        return { stop };
      },
    }),
    registerSessionService({
      name: 'channel-loader',
      phase: SESSION_PHASES.loader,
      start: ({ client, proactiveRefresh, serviceValue }) => {
        const channels = createChannelsApi(client);
        const directs = createDirectsApi(client);
        const transport = serviceValue<RealtimeTransport>(REALTIME_SERVICE);
        const loader = createChannelLoader({
          listChannels: channels.list,
          listDirects: directs.list,
          unreadCounts: channels.unreadCounts,
          proactiveRefresh,
          app: useAppStore,
          presence: usePresenceStore,
        });
        const stop = runChannelLoader(loader, { onReestablished: transport && ((cb) => transport.onReestablished(cb)) });
        return { stop };
      },
    }),
    registerSessionProvider({ name: REALTIME_SERVICE, order: 10, Component: RealtimeSessionProvider }),
    registerSignOutReset(resetUserStores),
  ];
  return () => {
    for (const remove of removals) remove();
  };
}
