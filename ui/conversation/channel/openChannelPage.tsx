// Test helper: the channel page of channel c1 drawn against an instance stand-in, with the
// read report and the active project answered unless `routes` says otherwise.
import type { CurrentUser } from '../../session/currentUser';
import { ChannelPage } from './ChannelPage';
import { fakeInstance, renderAt, type Route } from './fakeInstance';

export function openChannelPage(currentUser: CurrentUser, routes: Record<string, Route | unknown>) {
  const instance = fakeInstance({
    'GET /channels/c1/active_project': { project: null },
    'POST /channels/c1/mark_read': {},
    ...routes,
  });
  const view = renderAt(instance.client, '/channels/c1', [
    { path: '/channels/:id', element: <ChannelPage channelId="c1" currentUser={currentUser} /> },
    { path: '/', element: <p>home</p> },
  ]);
  return { ...instance, view };
}
