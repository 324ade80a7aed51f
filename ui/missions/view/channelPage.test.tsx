import { screen, waitFor } from '@testing-library/react';
import { beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { ChannelPage } from '../../conversation/channel/ChannelPage';
import { fakeInstance, renderAt } from '../../conversation/channel/fakeInstance';
import { installLayoutShims } from '../../conversation/composer/testSupport';
import { channel, message } from '../../realtime/testing/fixtures';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';

beforeAll(installLayoutShims);

beforeEach(() => {
  useAppStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  window.innerWidth = 1280;
});

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'alice@example.test' };

it('a mission channel shows the run view over the channel’s mission, its messages and prompts', async () => {
  const mission = channel({
    id: 'c1',
    name: 'run',
    channelType: 'mission',
    creatorId: 'a1',
    metadata: { mission: { mission_id: 'x1', agent_name: 'Atlas', site_url: 'https://site.example/' } },
  });
  const messages = [
    message({ id: 'm1', senderId: 'u1', senderName: 'Alice', content: 'Fais le rapport', createdAt: '2025-03-03T09:00:00.000Z' }),
    message({ id: 'm2', senderId: 'a1', senderName: 'Atlas', messageType: 'agent_response', content: 'C’est parti.', createdAt: '2025-03-03T09:01:00.000Z' }),
    message({ id: 'm3', senderId: 'a1', messageType: 'system', content: '', blocks: [{ type: 'mention_invite', block_id: 'b1' }], metadata: { visible_to: 'u1' } }),
  ];
  const instance = fakeInstance({
    'GET /channels/c1': { channel: mission, messages, hasMore: false, lastReadMessageId: null, eventsSeq: 3 },
    'GET /channels/c1/active_project': { project: null },
    'POST /channels/c1/mark_read': {},
    'GET /missions/x1/stream': { run_id: 'r1', status: 'running', events: [] },
    'GET /missions/x1/deliverables': { files: [] },
  });
  renderAt(instance.client, '/channels/c1', [{ path: '/channels/:id', element: <ChannelPage channelId="c1" currentUser={me} /> }]);
  expect(await screen.findByText('Mission · Atlas')).toBeTruthy();
  await waitFor(() => expect(document.querySelector('[data-status-pill]')!.textContent).toBe('En cours'));
  // The run tells nothing yet: the channel's conversation stands in for it.
  expect(screen.getByText('Fais le rapport')).toBeTruthy();
  expect(screen.getByText('C’est parti.')).toBeTruthy();
  expect(screen.getByText('Les ajouter')).toBeTruthy();
  expect(screen.getByText('Consulter le site en ligne')).toBeTruthy();
  expect(document.querySelector('[data-mission-composer] [data-composer="c1"]')).not.toBeNull();
  expect(instance.sent('GET /missions/x1/stream')).toHaveLength(1);
});
