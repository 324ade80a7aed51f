import { useLiveStatus } from '../../realtime/liveStatus';
import { useChannelLoadStatus } from '../../state/channelLoader';

export const RECONNECTING_TEXT = 'Reconnexion…';
export const LOAD_FAILED_TEXT = 'Impossible de charger les conversations.';
export const RETRY_TEXT = 'Réessayer';

/**
 * Slim lines at the top of the frame: live updates down for longer than the liveness
 * window, and a channel list that could not be loaded, with the offer to retry. What is
 * shown may be stale; this says so instead of staying silent.
 */
export function ConnectionNotices() {
  const reconnecting = useLiveStatus((s) => s.reconnecting);
  const loadFailed = useChannelLoadStatus((s) => s.failed);
  const loading = useChannelLoadStatus((s) => s.loading);
  const retry = useChannelLoadStatus((s) => s.retry);
  return (
    <>
      {reconnecting && (
        <div role="status" className="bg-amber-50 px-4 py-1 text-center text-xs text-amber-800">
          {RECONNECTING_TEXT}
        </div>
      )}
      {loadFailed && (
        <div role="alert" className="flex items-center justify-center gap-3 bg-red-50 px-4 py-1 text-xs text-red-800">
          <span>{LOAD_FAILED_TEXT}</span>
          <button
            type="button"
            onClick={retry}
            disabled={loading}
            className="rounded px-2 py-0.5 font-medium underline hover:bg-red-100 disabled:opacity-50"
          >
            {RETRY_TEXT}
          </button>
        </div>
      )}
    </>
  );
}
