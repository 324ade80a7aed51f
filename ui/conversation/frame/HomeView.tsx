import { MessageSquare } from 'lucide-react';
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../../i18n';
import { afterFirstFrame } from '../../session/firstFrame';
import { useAppStore } from '../../state/appStore';
import { useChannelLoadStatus } from '../../state/channelLoader';
import { LOAD_FAILED_TEXT } from './ConnectionNotices';

/** The landing page: the first channel as soon as there is one, an invitation otherwise. */
export function HomeView() {
  const t = useT();
  const navigate = useNavigate();
  const firstChannelId = useAppStore((s) => s.channels[0]?.id);
  // An empty list that could not be loaded is no empty workspace (the frame offers a retry).
  const loadFailed = useChannelLoadStatus((s) => s.failed);

  useEffect(() => {
    if (!firstChannelId) return undefined;
    let live = true;
    // Once the frame with the channel list is drawn: at start the list shows before the
    // channel's page is built. Replace, so that going back does not bounce forward again.
    void afterFirstFrame().then(() => live && navigate(`/channels/${firstChannelId}`, { replace: true }));
    return () => {
      live = false;
    };
  }, [firstChannelId, navigate]);

  if (firstChannelId) return <PulsingDots />;
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-center">
      <MessageSquare className="h-14 w-14 text-indigo-200" strokeWidth={1.5} aria-hidden="true" />
      {/* Under the sidebar's h1, as a channel's name is: one h1 per view. */}
      <h2 className="text-2xl font-semibold text-gray-900">{t('nav.title')}</h2>
      <p className="text-sm text-gray-500">{loadFailed ? LOAD_FAILED_TEXT : t('common.noMessages')}</p>
      <button
        type="button"
        onClick={() => navigate('/browse')}
        className="mt-2 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white shadow-sm transition hover:bg-indigo-700"
      >
        {t('common.browseChannels')}
      </button>
    </div>
  );
}

export function PulsingDots() {
  return (
    <div className="flex h-full items-center justify-center" role="status" aria-label="...">
      <span className="animate-pulse text-2xl font-semibold tracking-widest text-gray-400">...</span>
    </div>
  );
}
