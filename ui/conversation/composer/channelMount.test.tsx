// The composer, inline editor and blocks mounted in the real channel page.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterAll, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { channel, message } from '../../realtime/testing/fixtures';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';
import { EphemeralBlocksRow, MessageBlocks } from '../blocks';
import { ChannelPage } from '../channel/ChannelPage';
import { registerChannelView } from '../channel/channelViews';
import { fakeInstance, renderAt, type Request } from '../channel/fakeInstance';
import { ChannelComposer, MessageInlineEditor } from './channelSlots';
import { editorIn, installLayoutShims } from './testSupport';

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'alice@example.test' };
const removals: Array<() => void> = [];

beforeAll(() => {
  installLayoutShims();
  removals.push(
    registerChannelView('Composer', ChannelComposer),
    registerChannelView('InlineEditor', MessageInlineEditor),
    registerChannelView('Blocks', MessageBlocks),
    registerChannelView('EphemeralRow', EphemeralBlocksRow),
  );
});
afterAll(() => removals.forEach((remove) => remove()));
beforeEach(() => {
  useAppStore.getState().reset();
  localStorage.clear();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});

it('sends from the composer and answers a block through the page', async () => {
  const withBlocks = message({
    id: 'm1',
    senderId: 'u2',
    senderName: 'Bob',
    content: 'Choisir',
    createdAt: '2026-01-01T10:00:00.000Z',
    blocks: [{ type: 'actions', block_id: 'b1', elements: [{ text: 'Valider', action_id: 'ok', style: 'primary' }] }],
  });
  const instance = fakeInstance({
    'GET /channels/c1': { channel: channel({ id: 'c1', name: 'general' }), messages: [withBlocks], hasMore: false, lastReadMessageId: null, eventsSeq: 1 },
    'GET /channels/c1/active_project': { project: null },
    'POST /channels/c1/mark_read': {},
    'POST /channels/c1/messages': (request: Request) => message({ id: 'm2', senderId: 'u1', senderName: 'Alice', content: String(request.body?.content) }),
    'POST /channels/c1/messages/m1/interactions': {},
    'PATCH /channels/c1/messages/m2': {},
  });
  const view = renderAt(instance.client, '/channels/c1', [
    { path: '/channels/:id', element: <ChannelPage channelId="c1" currentUser={me} /> },
  ]);
  await screen.findByText('Choisir');

  const editor = editorIn(view.container);
  act(() => {
    editor.commands.insertContent('Salut ');
    editor.chain().toggleItalic().insertContent('tous').run();
  });
  fireEvent.keyDown(editor.view.dom, { key: 'Enter' });
  await waitFor(() => expect(instance.sent('POST /channels/c1/messages')).toHaveLength(1));
  expect(instance.sent('POST /channels/c1/messages')[0].body).toMatchObject({ content: 'Salut *tous*' });

  // Up arrow in the emptied composer edits the message just sent, in place.
  await screen.findByText('tous');
  fireEvent.keyDown(editor.view.dom, { key: 'ArrowUp' });
  const inline = editorIn(view.container.querySelector('[data-inline-editor]') as HTMLElement);
  expect(inline.getText()).toBe('Salut tous');
  act(() => void inline.commands.insertContent(' !'));
  fireEvent.keyDown(inline.view.dom, { key: 'Enter' });
  await waitFor(() => expect(instance.sent('PATCH /channels/c1/messages/m2')).toHaveLength(1));
  expect(instance.sent('PATCH /channels/c1/messages/m2')[0].body).toEqual({ content: 'Salut *tous !*' });

  fireEvent.click(within(view.container).getByRole('button', { name: 'Valider' }));
  await waitFor(() => expect(instance.sent('POST /channels/c1/messages/m1/interactions')).toHaveLength(1));
  expect(instance.sent('POST /channels/c1/messages/m1/interactions')[0].body).toEqual({ block_id: 'b1', action_id: 'ok' });
});
