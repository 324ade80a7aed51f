import { Navigate, Route, Routes, useParams } from 'react-router';
import { DraftsPage } from '../../navigation/pages/DraftsPage';
import { UnreadPage } from '../../navigation/pages/UnreadPage';
import type { CurrentUser } from '../../session/currentUser';
import { ChannelPage } from '../channel/ChannelPage';
import { HomeView } from './HomeView';

function ChannelRoute({ currentUser }: { currentUser: CurrentUser }) {
  const { channelId = '' } = useParams();
  return <ChannelPage channelId={channelId} currentUser={currentUser} />;
}

/** The content area: home, a channel, the unread and drafts pages; anything else goes home. */
export function FrameRoutes({ currentUser }: { currentUser: CurrentUser }) {
  return (
    <Routes>
      <Route path="/" element={<HomeView />} />
      <Route path="/channels/:channelId" element={<ChannelRoute currentUser={currentUser} />} />
      <Route path="/unread" element={<UnreadPage />} />
      <Route path="/drafts" element={<DraftsPage />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
