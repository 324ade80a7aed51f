import type { ReactNode } from 'react';
import { Navigate, Route, Routes, useParams } from 'react-router';
import { UnreadPage } from '../../navigation/pages/UnreadPage';
import type { CurrentUser } from '../../session/currentUser';
import { useLoadedModules } from '../../session/lazyModules';
import { HomeView, PulsingDots } from './HomeView';
import { routePages, type RoutePages } from './onDemandPages';

export const PAGE_LOAD_FAILED = "Cette page n'a pas pu être chargée.";

/**
 * A page whose code loads on demand: waiting dots, then the page, or the failure and a retry.
 * At start the home view opens the first channel once the frame with the channel list has
 * been drawn, so the page's code is read after the list is on screen, not before.
 */
function OnDemandPage({ page }: { page: (pages: RoutePages) => ReactNode }) {
  const { modules, failed, retry } = useLoadedModules(routePages);
  if (modules) return page(modules);
  if (!failed) return <PulsingDots />;
  return (
    <div role="alert" className="flex h-full flex-col items-center justify-center gap-3 text-sm text-gray-600">
      <p>{PAGE_LOAD_FAILED}</p>
      <button type="button" onClick={retry} className="rounded-lg bg-indigo-600 px-4 py-2 font-medium text-white hover:bg-indigo-700">
        Réessayer
      </button>
    </div>
  );
}

function ChannelRoute({ currentUser }: { currentUser: CurrentUser }) {
  const { channelId = '' } = useParams();
  return <OnDemandPage page={({ ChannelPage }) => <ChannelPage channelId={channelId} currentUser={currentUser} />} />;
}

/** The content area: home, a channel, the unread and drafts pages; anything else goes home. */
export function FrameRoutes({ currentUser }: { currentUser: CurrentUser }) {
  return (
    <Routes>
      <Route path="/" element={<HomeView />} />
      <Route path="/channels/:channelId" element={<ChannelRoute currentUser={currentUser} />} />
      <Route path="/unread" element={<UnreadPage />} />
      <Route path="/drafts" element={<OnDemandPage page={({ DraftsPage }) => <DraftsPage />} />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
