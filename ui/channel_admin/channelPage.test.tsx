// The administration views where the channel page draws them: the data flows from the
// page's own operations into the store and back into its header.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../api/types';
import { BASE, currentPath, type Route } from '../conversation/channel/fakeInstance';
import { openChannelPage } from '../conversation/channel/openChannelPage';
import { channel, message } from '../realtime/testing/fixtures';
import { usePresenceStore } from '../realtime/presenceStore';
import type { CurrentUser } from '../session/currentUser';
import { useAppStore } from '../state/appStore';
import { useProjectActivityStore } from '../state/projectActivityStore';

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'alice@example.test' };
const room = channel({ id: 'c1', name: 'salle', memberRole: 'owner', membershipsCount: 2 });
const withFile = message({
  id: 'm1',
  content: 'le logo',
  attachments: [
    { id: 'a1', name: 'logo.png', url: '/files/logo.png', previewUrl: null, contentType: 'image/png', size: 2048, attachableId: 'd1' },
  ],
});

function openChannel(messages: Message[], routes: Record<string, Route | unknown> = {}) {
  return openChannelPage(me, {
    'GET /channels/c1': { channel: room, messages, hasMore: false, lastReadMessageId: null, eventsSeq: 1 },
    ...routes,
  });
}

beforeEach(() => {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});
afterEach(() => vi.restoreAllMocks());

describe('channel administration in the channel page', () => {
  it('renames from the details dialog; the header follows through the store', async () => {
    openChannel([withFile], { 'PATCH /channels/c1': {} });
    await screen.findByText('le logo');
    fireEvent.click(screen.getByTitle('Paramètres du canal'));
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getAllByText('Modifier')[0]);
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Nom du canal' }), { target: { value: 'salle-2' } });
    fireEvent.click(within(dialog).getByText('Enregistrer'));
    await waitFor(() => expect(screen.getByRole('heading', { name: 'salle-2' })).toBeTruthy());
    expect(useAppStore.getState().channels.find((c) => c.id === 'c1')?.name).toBe('salle-2');
  });

  it('deleting from the settings removes the channel and goes home', async () => {
    openChannel([withFile], { 'DELETE /channels/c1': {} });
    await screen.findByText('le logo');
    fireEvent.click(screen.getByTitle('Paramètres du canal'));
    fireEvent.click(screen.getByRole('tab', { name: 'Paramètres' }));
    fireEvent.click(screen.getByText('Supprimer définitivement le canal'));
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer définitivement le canal' }));
    await waitFor(() => expect(currentPath()).toBe('/'));
    expect(useAppStore.getState().channels.some((c) => c.id === 'c1')).toBe(false);
  });

  it('an attachment tile of a message opens the preview; Escape closes it', async () => {
    openChannel([withFile]);
    fireEvent.click(await screen.findByRole('button', { name: 'logo.png' }));
    const preview = screen.getByTestId('attachment-preview');
    expect(within(preview).getByRole('img', { name: 'logo.png' }).getAttribute('src')).toBe(`${BASE}/files/logo.png`);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('attachment-preview')).toBeNull();
  });

  it('the header opens the real members panel and pins list', async () => {
    openChannel([withFile], {
      'GET /channels/c1/members': { members: [{ id: 'u1', name: 'Alice', type: 'User', online: true, role: 'owner' }] },
      'GET /channels/c1/pins': { pins: [{ id: 'p1', message: message({ id: 'm9', content: 'épinglé' }) }] },
    });
    await screen.findByText('le logo');
    fireEvent.click(screen.getByTitle('Membres'));
    const panel = await screen.findByTestId('members-panel');
    expect(await within(panel).findByText('Alice')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Messages épinglés'));
    expect(await within(screen.getByTestId('pins-list')).findByText('épinglé')).toBeTruthy();
  });

  it('the documents tab lists the channel files', async () => {
    openChannel([withFile], {
      'GET /channels/c1/attachments': { attachments: [{ ...withFile.attachments[0], sharedBy: 'Bob' }] },
    });
    await screen.findByText('le logo');
    fireEvent.click(screen.getByRole('tab', { name: 'Documents' }));
    expect(await within(await screen.findByTestId('files-tab')).findByText('Partagé par Bob · 2.0 KB')).toBeTruthy();
  });
});
