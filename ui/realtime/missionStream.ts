// The live event stream of one mission run, on a connection of its own.
import { PUBSUB_CHANNEL } from './RealtimeProvider';
import { RealtimeTransport, type TransportOptions, type TransportState } from './transport';

export function openMissionStream(
  socketUrl: string,
  signedStreamName: string,
  onEvent: (event: unknown) => void,
  onState?: (state: TransportState) => void,
  options?: TransportOptions,
): { disconnect: () => void } {
  const transport = new RealtimeTransport(options);
  const removeState = onState ? transport.onStateChange(onState) : null;
  transport.connect(socketUrl, '');
  const subscription = transport.subscribe(PUBSUB_CHANNEL, { signed_stream_name: signedStreamName });
  subscription.onReceived(onEvent);
  return {
    disconnect: () => {
      try {
        subscription.unsubscribe();
      } catch {
        // Nothing to release on a connection that is going away.
      }
      removeState?.();
      transport.disconnect();
    },
  };
}
