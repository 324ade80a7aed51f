// The composer, inline editor and blocks mounted in the real channel page.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel, message } from '../../realtime/testing/fixtures';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';
import { ChannelPage } from '../channel/ChannelPage';
import { deferred, fakeInstance, renderAt, type Request } from '../channel/fakeInstance';
import { editorIn, installLayoutShims } from './testSupport';
import { resetComposerSessions } from './composerSessions';

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'alice@example.test' };

beforeAll(() => installLayoutShims());
beforeEach(() => {
  useAppStore.getState().reset();
  resetComposerSessions();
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

  const editor = await waitFor(() => editorIn(view.container));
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

describe('picked attachments and a send in flight outlive the composer', () => {
  const routes = () => ({
    'GET /channels/c1': { channel: channel({ id: 'c1', name: 'general' }), messages: [], hasMore: false, lastReadMessageId: null, eventsSeq: 1 },
    'GET /channels/c1/active_project': { project: null },
    'POST /channels/c1/mark_read': {},
    'POST /channels/c1/messages': (request: Request) =>
      message({ id: 'm9', senderId: 'u1', senderName: 'Alice', content: String(request.body?.content) }),
  });

  async function openChannel(instance: ReturnType<typeof fakeInstance>) {
    const view = renderAt(instance.client, '/channels/c1', [
      { path: '/channels/:id', element: <ChannelPage channelId="c1" currentUser={me} /> },
    ]);
    await screen.findByRole('button', { name: 'Envoyer' });
    return view;
  }

  function pick(view: { container: HTMLElement }, name: string) {
    const input = view.container.querySelector('[data-testid="composer-file-input"]') as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(['data'], name, { type: 'text/plain' })] } });
  }

  async function toTab(name: string) {
    fireEvent.click(screen.getByRole('tab', { name }));
    if (name === 'Messages') await screen.findByRole('button', { name: 'Envoyer' });
  }

  const chips = (view: { container: HTMLElement }) => [...view.container.querySelectorAll('[data-attachment]')].map((c) => c.textContent);

  it('keeps picked attachments across the Documents and Projects tabs and a re-open of the channel', async () => {
    const instance = fakeInstance(routes());
    let view = await openChannel(instance);
    pick(view, 'plan.txt');
    expect(chips(view)).toEqual(['plan.txt4 B']);
    for (const tab of ['Documents', 'Projets']) {
      await toTab(tab);
      expect(view.container.querySelector('[data-composer]')).toBeNull();
      await toTab('Messages');
      expect(chips(view)).toEqual(['plan.txt4 B']);
    }
    view.unmount();
    view = await openChannel(instance);
    expect(chips(view)).toEqual(['plan.txt4 B']);
  });

  it('a send still uploading is shown as such after a tab switch, goes out once, and then clears the text and the draft', async () => {
    const instance = fakeInstance(routes());
    const upload = deferred<{ id: string }>();
    const postForm = vi.spyOn(instance.client, 'postForm').mockReturnValue(upload.promise as Promise<never>);
    const view = await openChannel(instance);
    pick(view, 'plan.txt');
    act(() => void editorIn(view.container).commands.insertContent('Avec fichier'));
    fireEvent.keyDown(editorIn(view.container).view.dom, { key: 'Enter' });
    expect(postForm).toHaveBeenCalledTimes(1);

    await toTab('Documents');
    await toTab('Messages');
    const editor = editorIn(view.container);
    // The user tries to send again while the first send uploads.
    await act(async () => {
      fireEvent.keyDown(editor.view.dom, { key: 'Enter' });
      fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
    });
    expect(instance.sent('POST /channels/c1/messages')).toHaveLength(0);
    expect(postForm).toHaveBeenCalledTimes(1);
    expect(editor.getText()).toBe('Avec fichier');
    expect(editor.isEditable).toBe(false);
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(true);
    expect(view.container.querySelector('[data-testid="spinner"]')).not.toBeNull();

    await act(async () => upload.resolve({ id: 'up1' }));
    await waitFor(() => expect(instance.sent('POST /channels/c1/messages')).toHaveLength(1));
    expect(instance.sent('POST /channels/c1/messages')[0].body).toMatchObject({ content: 'Avec fichier', attachment_ids: ['up1'] });
    await waitFor(() => expect(editor.isEmpty).toBe(true));
    expect(editor.isEditable).toBe(true);
    expect(chips(view)).toEqual([]);
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
    expect(useAppStore.getState().drafts.velnix_draft_c1).toBeUndefined();
    // Nothing brings the text back, and nothing sends it again.
    fireEvent.keyDown(editor.view.dom, { key: 'Enter' });
    await act(async () => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
    expect(instance.sent('POST /channels/c1/messages')).toHaveLength(1);
  });
});
