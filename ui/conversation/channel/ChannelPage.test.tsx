import { act, fireEvent, render, renderHook, screen, waitFor, within } from '@testing-library/react';
import { ApiProvider } from '../../api/context';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import type { Message } from '../../api/types';
import { channel, message } from '../../realtime/testing/fixtures';
import { usePresenceStore } from '../../realtime/presenceStore';
import type { CurrentUser } from '../../session/currentUser';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { ChannelPage } from './ChannelPage';
import { BASE, currentPath, deferred, Failure, fakeInstance, type Request, type Route } from './fakeInstance';
import { openChannelPage } from './openChannelPage';
import { composerFiles } from './testDoubles';
import { useMessageOperations } from './useMessageOperations';

// Plain text areas for the rich composer and editor, whose own tests drive them.
vi.mock('../composer/Composer', async () => ({ Composer: (await import('./testDoubles')).PlainComposer }));
vi.mock('../composer/InlineEditor', async () => ({ InlineEditor: (await import('./testDoubles')).PlainInlineEditor }));
vi.mock('../blocks/channelSlots', async () => {
  const { AnswerBlocks } = await import('./testDoubles');
  return { MessageBlocks: AnswerBlocks, EphemeralBlocksRow: AnswerBlocks };
});

const me: CurrentUser = { id: 'u1', displayName: 'Alice', email: 'alice@example.test' };
const general = channel({ id: 'c1', name: 'general', membershipsCount: 3 });

function snapshot(messages: Message[], extra: Record<string, unknown> = {}) {
  return { channel: general, messages, hasMore: false, lastReadMessageId: null, eventsSeq: 7, ...extra };
}

const first = message({ id: 'm1', senderId: 'u2', senderName: 'Bob', content: 'hello', createdAt: '2026-01-01T10:00:00.000Z' });
const mine = message({ id: 'm2', senderId: 'u1', senderName: 'Alice', content: 'my text', createdAt: '2026-01-01T10:01:00.000Z' });

const openChannel = (routes: Record<string, Route | unknown>) => openChannelPage(me, routes);

function storeMessages(): Message[] {
  return useAppStore.getState().messages.c1 ?? [];
}

function row(id: string): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-message-id="${id}"]`);
  if (!el) throw new Error(`no row ${id}`);
  return el;
}

function hover(id: string) {
  fireEvent.mouseEnter(row(id));
  return within(row(id));
}

beforeEach(() => {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});

afterEach(() => {
  vi.unstubAllGlobals();
});


/** An instance with c1 (the routes given) and a small second channel c2 to switch to. */
function twoChannelInstance(routes: Parameters<typeof fakeInstance>[0]) {
  const other = channel({ id: 'c2', name: 'random' });
  return fakeInstance({
    'GET /channels/c2': { channel: other, messages: [message({ id: 'n1', channelId: 'c2', content: 'in c2' })], hasMore: false, eventsSeq: 1 },
    'GET /channels/c1/active_project': { project: null },
    'GET /channels/c2/active_project': { project: null },
    ...routes,
  });
}

/** The channel page for a channel of `instance`, to render and re-render. */
function channelPages(instance: ReturnType<typeof fakeInstance>) {
  return (id: string) => (
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <MemoryRouter>
        <ChannelPage channelId={id} currentUser={me} />
      </MemoryRouter>
    </ApiProvider>
  );
}

describe('opening a channel', () => {
  it('shows "..." until the snapshot arrives, then fills the store and draws the messages', async () => {
    const answer = deferred<unknown>();
    openChannel({ 'GET /channels/c1': () => answer.promise });
    expect(screen.getByText('...')).toBeTruthy();
    expect(useAppStore.getState().activeChannelId).toBe('c1');

    await act(async () => answer.resolve(snapshot([first, mine], { hasMore: true })));
    await screen.findByText('hello');
    expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm2']);
    // The channel was not listed yet: the snapshot's channel goes to the front.
    expect(useAppStore.getState().channels[0].id).toBe('c1');
    expect(screen.getByRole('heading', { name: 'general' })).toBeTruthy();
    expect(screen.getByText('Charger les messages précédents')).toBeTruthy();
  });

  it('stays on "..." when the channel cannot be fetched and is not known', async () => {
    const { requests } = openChannel({ 'GET /channels/c1': new Failure(500) });
    await waitFor(() => expect(requests.some((r) => r.path === '/channels/c1')).toBe(true));
    await act(async () => {});
    expect(screen.getByText('...')).toBeTruthy();
  });

  it('clears the active channel when the page goes away', async () => {
    const { view } = openChannel({ 'GET /channels/c1': snapshot([first]) });
    await screen.findByText('hello');
    view.unmount();
    expect(useAppStore.getState().activeChannelId).toBeNull();
  });

  it.each([
    ['a project', { project: { id: 'p1', label: 'Bail', status: 'active' }, tickets: [{ id: 't1' }] }, true],
    ['no project', { project: null }, false],
  ])('records the active project: %s', async (_name, answer, present) => {
    useProjectActivityStore.getState().setActivity('c1', { id: 'old', label: 'x', status: 's', progress: { done: 0, total: 1 } }, []);
    openChannel({ 'GET /channels/c1': snapshot([first]), 'GET /channels/c1/active_project': answer });
    await screen.findByText('hello');
    await waitFor(() => expect(Boolean(useProjectActivityStore.getState().projects.c1?.id === 'p1')).toBe(present));
    if (!present) expect(useProjectActivityStore.getState().projects.c1).toBeUndefined();
    // The projects tab announces an active project with a dot.
    expect(Boolean(screen.queryByTestId('project-dot'))).toBe(present);
  });
});

describe('sending', () => {
  async function typeAndSend(text: string) {
    const box = await screen.findByLabelText('Message');
    fireEvent.change(box, { target: { value: text } });
    fireEvent.keyDown(box, { key: 'Enter' });
  }

  it('shows the message at once, then replaces it by the server copy', async () => {
    const answer = deferred<unknown>();
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([first]), 'POST /channels/c1/messages': () => answer.promise });
    await screen.findByText('hello');
    await typeAndSend('salut');

    const pending = storeMessages().at(-1)!;
    expect(pending).toMatchObject({ content: 'salut', sendStatus: 'pending', senderId: 'u1', senderName: 'Alice', senderType: 'User' });
    expect(pending.id).toMatch(/^temp-\d+$/);
    expect(pending.clientId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(screen.getByText('salut')).toBeTruthy();
    await waitFor(() => expect(sent('POST /channels/c1/messages')).toHaveLength(1));
    expect(sent('POST /channels/c1/messages')[0].body).toEqual({ content: 'salut', client_id: pending.clientId });

    const saved = message({ id: 'm9', senderId: 'u1', content: 'salut', clientId: pending.clientId, createdAt: pending.createdAt });
    await act(async () => answer.resolve(saved));
    expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm9']);
  });

  it('does not duplicate when the stream copy arrived first', async () => {
    const answer = deferred<unknown>();
    openChannel({ 'GET /channels/c1': snapshot([first]), 'POST /channels/c1/messages': () => answer.promise });
    await screen.findByText('hello');
    await typeAndSend('salut');
    const pending = storeMessages().at(-1)!;
    const saved = message({ id: 'm9', senderId: 'u1', content: 'salut', clientId: pending.clientId, createdAt: pending.createdAt });
    act(() => useAppStore.getState().addMessage('c1', saved));
    await act(async () => answer.resolve(saved));
    expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm9']);
  });

  it('marks a failed send, retries it with the same client id, and discards it without a request', async () => {
    let fail = true;
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first]),
      'POST /channels/c1/messages': (request: Request) =>
        fail ? new Failure(500) : message({ id: 'm9', senderId: 'u1', content: 'salut', clientId: String(request.body?.client_id) }),
    });
    await screen.findByText('hello');
    await typeAndSend('salut');
    await screen.findByText("Échec de l'envoi");
    const failed = storeMessages().at(-1)!;
    expect(failed.sendStatus).toBe('failed');

    fail = false;
    fireEvent.click(screen.getByText('Réessayer'));
    await waitFor(() => expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm9']));
    const posts = sent('POST /channels/c1/messages');
    expect(posts.map((p) => p.body?.client_id)).toEqual([failed.clientId, failed.clientId]);

    fail = true;
    await typeAndSend('encore');
    await screen.findByText("Échec de l'envoi");
    const before = sent('').length;
    fireEvent.click(screen.getByText('Supprimer'));
    expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm9']);
    expect(sent('').length).toBe(before);
  });

  it('keeps a failed send with its retry when the latest page is reloaded', async () => {
    let loads = 0;
    openChannel({
      'GET /channels/c1': () => (++loads === 1 ? snapshot([first]) : snapshot([first, mine])),
      'POST /channels/c1/messages': new Failure(500),
    });
    await screen.findByText('hello');
    await typeAndSend('perdu ?');
    await screen.findByText("Échec de l'envoi");
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await waitFor(() => expect(loads).toBe(2));
    await waitFor(() => expect(storeMessages().map((m) => m.content)).toEqual(['hello', 'my text', 'perdu ?']));
    expect(screen.getByText('Réessayer')).toBeTruthy();
  });

  it.each([
    ['pending', 'pending' as const],
    ['confirmed', undefined],
  ])('does nothing when retrying a %s message', async (_name, sendStatus) => {
    const { sent, client } = fakeInstance({ 'POST /channels/c1/messages': {} });
    const { result } = renderHook(() => useMessageOperations('c1', me), {
      wrapper: ({ children }) => <ApiProvider client={client} baseUrl={BASE}>{children}</ApiProvider>,
    });
    const held = message({ id: 'temp-1', senderId: 'u1', sendStatus, clientId: 'k1' });
    act(() => useAppStore.getState().setMessages('c1', [held]));
    act(() => result.current.onRetry('temp-1'));
    act(() => result.current.onRetry('missing'));
    await act(async () => {});
    expect(sent('POST')).toHaveLength(0);
    expect(storeMessages()).toEqual([held]);
  });
});

describe('actions on a message', () => {
  it('edits in place and sends the new text', async () => {
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([first, mine]), 'PATCH /channels/c1/messages/m2': {} });
    await screen.findByText('my text');
    fireEvent.click(hover('m2').getByTitle('Edit'));
    const editor = screen.getByLabelText('Modifier le message');
    fireEvent.change(editor, { target: { value: 'edited text' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    expect(storeMessages()[1]).toMatchObject({ content: 'edited text' });
    expect(storeMessages()[1].editedAt).toBeTruthy();
    await waitFor(() => expect(sent('PATCH /channels/c1/messages/m2')[0]?.body).toEqual({ content: 'edited text' }));
  });

  it('reloads the list when an edit is refused', async () => {
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first, mine]),
      'PATCH /channels/c1/messages/m2': new Failure(422),
      'GET /channels/c1/messages': { messages: [first, mine], hasMore: false },
    });
    await screen.findByText('my text');
    fireEvent.click(hover('m2').getByTitle('Edit'));
    const editor = screen.getByLabelText('Modifier le message');
    fireEvent.change(editor, { target: { value: 'edited text' } });
    fireEvent.keyDown(editor, { key: 'Enter' });
    await waitFor(() => expect(storeMessages()[1].content).toBe('my text'));
    expect(sent('GET /channels/c1/messages')[0].path).toBe('/channels/c1/messages');
  });

  it.each([
    ['accepted', {}, 'Ce message a été supprimé.'],
    ['refused', new Failure(403), 'my text'],
  ])('deletes at once; an %s deletion ends as expected', async (_name, answer, shown) => {
    const gate = deferred<unknown>();
    openChannel({ 'GET /channels/c1': snapshot([first, mine]), 'DELETE /channels/c1/messages/m2': () => gate.promise });
    await screen.findByText('my text');
    fireEvent.click(hover('m2').getByTitle('Delete'));
    expect(screen.getByText('Ce message a été supprimé.')).toBeTruthy();
    await act(async () => gate.resolve(answer));
    await screen.findByText(shown);
  });

  it.each([
    ['adds a reaction the user has not given', [], 'POST /channels/c1/messages/m1/reactions', { emoji: '👍' }],
    ['removes the user’s own reaction', ['u1'], `DELETE /channels/c1/messages/m1/reactions/${encodeURIComponent('👍')}`, null],
  ])('%s', async (_name, actorIds, request, body) => {
    const reacted = { ...first, reactions: [{ emoji: '👍', count: Math.max(1, actorIds.length), actorIds: actorIds.length ? actorIds : ['u3'] }] };
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([reacted]) });
    await screen.findByText('hello');
    fireEvent.click(screen.getByRole('button', { name: /👍/ }));
    await waitFor(() => expect(sent(request)).toHaveLength(1));
    if (body) expect(sent(request)[0].body).toEqual(body);
    // No local change: the stream brings the new state.
    expect(storeMessages()[0].reactions).toEqual(reacted.reactions);
  });

  it('rolls back only the pinned flag of a refused pin', async () => {
    const gate = deferred<unknown>();
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([first, mine]), 'POST /channels/c1/messages/m1/pin': () => gate.promise });
    await screen.findByText('hello');
    fireEvent.click(hover('m1').getByTitle('Épingler le message'));
    expect(storeMessages()[0].pinned).toBe(true);
    expect(screen.getByText('a épinglé un message')).toBeTruthy();
    // Meanwhile the stream edits the other message.
    act(() => useAppStore.getState().updateMessage('c1', 'm2', { content: 'changed live' }));
    await act(async () => gate.resolve(new Failure(500)));
    expect(storeMessages()[0].pinned).toBe(false);
    expect(storeMessages()[1].content).toBe('changed live');
    expect(sent('POST /channels/c1/messages/m1/pin')).toHaveLength(1);
  });

  it('unpins a pinned message with DELETE', async () => {
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([{ ...first, pinned: true }]), 'DELETE /channels/c1/messages/m1/pin': {} });
    await screen.findByText('hello');
    fireEvent.click(hover('m1').getByTitle('Désépingler le message'));
    expect(storeMessages()[0].pinned).toBe(false);
    await waitFor(() => expect(sent('DELETE /channels/c1/messages/m1/pin')).toHaveLength(1));
  });
});

describe('interactions', () => {
  it.each([
    ['a system prompt is marked deleted', 'system', {}, true, 'true'],
    ['an agent message keeps its content', 'agent_response', {}, false, 'true'],
    ['a refused answer reports failure', 'agent_response', new Failure(500), false, 'false'],
  ])('%s', async (_name, messageType, answer, deleted, outcome) => {
    try {
      const prompt = message({ id: 'm5', messageType, content: 'choose', blocks: [{ type: 'actions' }], senderId: 'bot' });
      const { sent } = openChannel({ 'GET /channels/c1': snapshot([prompt]), 'POST /channels/c1/messages/m5/interactions': answer });
      fireEvent.click(await screen.findByText('answer m5'));
      await waitFor(() => expect(document.title).toBe(outcome));
      expect(sent('POST /channels/c1/messages/m5/interactions')[0].body).toEqual({ block_id: 'b1', action_id: 'ok', values: { choice: 'yes' } });
      expect(Boolean(storeMessages()[0].deletedAt)).toBe(deleted);
      if (!deleted) expect(storeMessages()[0].content).toBe('choose');
    } finally {
      document.title = '';
    }
  });
});

describe('older pages and reading', () => {
  it('loads an older page in front, then shows the start of the channel', async () => {
    const older = message({ id: 'm0', content: 'older', createdAt: '2026-01-01T09:00:00.000Z' });
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first, mine], { hasMore: true }),
      'GET /channels/c1/messages?before=m1&limit=50': { messages: [older, first], hasMore: false },
    });
    await screen.findByText('hello');
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    await screen.findByText('Début du canal');
    expect(storeMessages().map((m) => m.id)).toEqual(['m0', 'm1', 'm2']);
    expect(sent('GET /channels/c1/messages')).toHaveLength(1);
  });

  it('reports the last message as read once, never an optimistic one, then a newer one', async () => {
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first]),
      'POST /channels/c1/messages': () => new Promise(() => {}),
    });
    useAppStore.getState().setUnreadCount('c1', 4);
    await screen.findByText('hello');
    await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(1));
    expect(sent('POST /channels/c1/mark_read')[0].body).toEqual({ message_id: 'm1' });
    expect(useAppStore.getState().unreadCounts.c1).toBeUndefined();

    const box = await screen.findByLabelText('Message');
    fireEvent.change(box, { target: { value: 'x' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    act(() => useAppStore.getState().addMessage('c1', message({ id: 'm3', content: 'newer', createdAt: '2030-01-01T00:00:00.000Z' })));
    await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(2));
    expect(sent('POST /channels/c1/mark_read')[1].body).toEqual({ message_id: 'm3' });
  });

  it('a failed send at the end of the list does not keep what others wrote before it unread', async () => {
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first]),
      'POST /channels/c1/messages': new Failure(500),
    });
    await screen.findByText('hello');
    await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(1));
    const box = await screen.findByLabelText('Message');
    fireEvent.change(box, { target: { value: 'x' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await waitFor(() => expect(storeMessages().at(-1)?.sendStatus).toBe('failed'));
    // Written by someone else just before the send: it sorts before the failed copy.
    act(() => useAppStore.getState().addMessage('c1', message({ id: 'm3', content: 'juste avant', createdAt: '2026-06-01T00:00:00.000Z' })));
    await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(2));
    expect(sent('POST /channels/c1/mark_read')[1].body).toEqual({ message_id: 'm3' });
    expect(storeMessages().at(-1)?.id).toMatch(/^temp-/);
  });

  it('reports the read position again when the report fails, without any user action', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let failures = 2;
      const { sent } = openChannel({
        'GET /channels/c1': snapshot([first]),
        'POST /channels/c1/mark_read': () => (failures-- > 0 ? new Failure(502) : {}),
      });
      await screen.findByText('hello');
      await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(1));
      await act(async () => vi.advanceTimersByTimeAsync(2000));
      await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(2));
      await act(async () => vi.advanceTimersByTimeAsync(4000));
      await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(3));
      expect(sent('POST /channels/c1/mark_read').map((r) => r.body)).toEqual(Array(3).fill({ message_id: 'm1' }));
      // Once it went through, nothing more is sent.
      await act(async () => vi.advanceTimersByTimeAsync(20000));
      expect(sent('POST /channels/c1/mark_read')).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends a failed read report again after the user has moved to another channel', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let failures = 1;
      const { sent, view } = openChannel({
        'GET /channels/c1': snapshot([first]),
        'POST /channels/c1/mark_read': () => (failures-- > 0 ? new Failure(502) : {}),
      });
      await screen.findByText('hello');
      await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(1));
      view.unmount();
      await act(async () => vi.advanceTimersByTimeAsync(2000));
      await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(2));
    } finally {
      vi.useRealTimers();
    }
  });

  it('reports a mission channel as read whatever the scroll position', async () => {
    const mission = channel({ id: 'c1', name: 'run', channelType: 'mission', metadata: { mission: { mission_id: 'x1' } } });
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([first], { channel: mission }) });
    await screen.findByText('run');
    // The run view stands in the column: no message list ever reports the bottom.
    await waitFor(() => expect(sent('POST /channels/c1/mark_read')).toHaveLength(1));
  });

  it('reports nothing while the window lacks focus', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    const { sent } = openChannel({ 'GET /channels/c1': snapshot([first]) });
    await screen.findByText('hello');
    await new Promise((r) => setTimeout(r, 50));
    expect(sent('POST /channels/c1/mark_read')).toHaveLength(0);
  });
});

describe('switching channels', () => {
  it('applies a late answer to its own channel and keeps the page on the channel shown', async () => {
    const late = deferred<unknown>();
    const instance = twoChannelInstance({
      'GET /channels/c1': () => late.promise,
    });
    const page = channelPages(instance);
    const view = render(page('c1'));
    view.rerender(page('c2'));
    await screen.findByText('in c2');
    expect(useAppStore.getState().activeChannelId).toBe('c2');
    await act(async () => late.resolve(snapshot([first], { hasMore: true })));
    expect(storeMessages().map((m) => m.id)).toEqual(['m1']);
    // The late snapshot's "has more" belongs to c1: c2 still starts at its beginning.
    expect(screen.getByText('Début du canal')).toBeTruthy();
    expect(screen.getByText('in c2')).toBeTruthy();
  });

  it('keeps the latest page of a channel left behind, shows it at once when opened again, and loads older pages on demand', async () => {
    const at = (i: number) => new Date(Date.UTC(2026, 0, 1, 8, 0, i)).toISOString();
    const history = Array.from({ length: 100 }, (_, i) => message({ id: `h${i}`, content: `texte ${i}`, createdAt: at(i) }));
    const latest = history.slice(50);
    const reopened = deferred<unknown>();
    let opened = 0;
    const instance = twoChannelInstance({
      'GET /channels/c1': () => (++opened === 1 ? snapshot(latest, { hasMore: true }) : reopened.promise),
      'GET /channels/c1/messages?before=h50&limit=50': { messages: history.slice(0, 50), hasMore: false },
    });
    const page = channelPages(instance);
    const view = render(page('c1'));
    await screen.findByText('texte 99');
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    await screen.findByText('Début du canal');
    expect(storeMessages()).toHaveLength(100);

    view.rerender(page('c2'));
    await screen.findByText('in c2');
    expect(storeMessages().map((m) => m.id)).toEqual(latest.map((m) => m.id));

    // Opened again: the kept rows are drawn while the snapshot is still on its way.
    view.rerender(page('c1'));
    await screen.findByText('texte 99');
    expect(screen.queryByText('texte 49')).toBeNull();
    await act(async () => reopened.resolve(snapshot(latest, { hasMore: true })));
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    await screen.findByText('texte 0');
    expect(instance.sent('GET /channels/c1/messages?before=h50')).toHaveLength(2);
  });

  it('keeps the same composer while a channel not seen yet loads its first snapshot', async () => {
    const second = deferred<unknown>();
    const instance = twoChannelInstance({
      'GET /channels/c1': snapshot([first]),
      'GET /channels/c2': () => second.promise,
    });
    act(() => useAppStore.getState().setChannels([channel({ id: 'c1', name: 'general' }), channel({ id: 'c2', name: 'random' })]));
    const page = channelPages(instance);
    const view = render(page('c1'));
    await screen.findByText('hello');
    const composer = await screen.findByLabelText('Message');
    view.rerender(page('c2'));
    expect(screen.getByRole('status', { name: '...' })).toBeTruthy();
    expect(screen.getByLabelText('Message')).toBe(composer);
    await act(async () => second.resolve({ channel: channel({ id: 'c2', name: 'random' }), messages: [message({ id: 'n1', channelId: 'c2', content: 'in c2' })], hasMore: false, eventsSeq: 1 }));
    await screen.findByText('in c2');
    expect(screen.getByLabelText('Message')).toBe(composer);
  });

  it('waits for the snapshot of a channel seen before that has unread messages, to open it at the unread divider', async () => {
    const reopened = deferred<unknown>();
    let opened = 0;
    const unread = message({ id: 'm3', content: 'unread one', createdAt: '2026-01-01T10:02:00.000Z' });
    const instance = twoChannelInstance({
      'GET /channels/c1': () => (++opened === 1 ? snapshot([first, mine]) : reopened.promise),
    });
    const page = channelPages(instance);
    const view = render(page('c1'));
    await screen.findByText('hello');
    view.rerender(page('c2'));
    await screen.findByText('in c2');
    act(() => useAppStore.getState().setUnreadCount('c1', 1));
    view.rerender(page('c1'));
    expect(screen.queryByText('hello')).toBeNull();
    await act(async () => reopened.resolve(snapshot([first, mine, unread], { lastReadMessageId: 'm2' })));
    await screen.findByText('unread one');
    expect(document.querySelector('[data-new-messages-divider]')).not.toBeNull();
  });
});

describe('channel operations from the header', () => {
  it('leaves the page only when leaving succeeds', async () => {
    let refuse = true;
    openChannel({ 'GET /channels/c1': snapshot([first]), 'DELETE /channels/c1/leave': () => (refuse ? new Failure(500) : {}) });
    await screen.findByText('hello');
    const leave = () => {
      fireEvent.click(screen.getByTitle('Plus'));
      fireEvent.click(screen.getByText('Quitter'));
    };
    leave();
    await act(async () => {});
    expect(currentPath()).toBe('/channels/c1');
    refuse = false;
    leave();
    await waitFor(() => expect(currentPath()).toBe('/'));
  });

  it('stores the preference the server returned', async () => {
    openChannel({
      'GET /channels/c1': snapshot([first]),
      'PATCH /channels/c1/membership': { notificationPreference: 'muted' },
    });
    await screen.findByText('hello');
    fireEvent.click(screen.getByTitle('Mettre en sourdine'));
    await waitFor(() => expect(useAppStore.getState().channels[0].notificationPreference).toBe('muted'));
  });
});

describe('file drops', () => {
  function drag(type: string, target: Element, types: string[], files: File[] = []) {
    fireEvent(target, Object.assign(new Event(type, { bubbles: true, cancelable: true }), { dataTransfer: { types, files, dropEffect: 'none' } }));
  }

  it('shows the overlay for file drags only, until the last leave', async () => {
    openChannel({ 'GET /channels/c1': snapshot([first]) });
    const target = await screen.findByText('hello');
    drag('dragenter', target, ['text/plain']);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();

    drag('dragenter', target, ['Files']);
    drag('dragenter', target, ['Files']);
    drag('dragleave', target, ['Files']);
    expect(screen.getByText('Déposez vos fichiers pour les partager')).toBeTruthy();
    drag('dragleave', target, ['Files']);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();

    drag('dragenter', target, ['Files']);
    drag('drop', target, ['Files'], [new File(['x'], 'a.txt')]);
    expect(screen.queryByTestId('drop-overlay')).toBeNull();
  });

  it('hands dropped files to the composer', async () => {
    composerFiles.length = 0;
    openChannel({ 'GET /channels/c1': snapshot([first]) });
    const target = await screen.findByText('hello');
    await screen.findByLabelText('Message');
    drag('drop', target, ['Files'], [new File(['x'], 'a.txt'), new File(['y'], 'b.png')]);
    expect(composerFiles).toEqual(['a.txt', 'b.png']);
  });
});

describe('page layout', () => {
  it('switches tabs, hosting the files and projects views in place of the messages', async () => {
    const { sent } = openChannel({
      'GET /channels/c1': snapshot([first]),
      'GET /channels/c1/attachments': { attachments: [] },
      'GET /channels/c1/projects': { completedProjects: [] },
    });
    await screen.findByText('hello');
    fireEvent.click(screen.getByRole('tab', { name: 'Documents' }));
    expect(await screen.findByText('Aucun document partagé')).toBeTruthy();
    expect(screen.queryByText('hello')).toBeNull();
    // A new attachments version reloads the files.
    act(() => useAppStore.getState().bumpAttachmentsVersion('c1'));
    await waitFor(() => expect(sent('GET /channels/c1/attachments')).toHaveLength(2));
    fireEvent.click(screen.getByRole('tab', { name: 'Projets' }));
    expect(await screen.findByText('Aucun projet')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Messages' }));
    expect(screen.getByText('hello')).toBeTruthy();
  });

  it('opens and closes the side panels from the header', async () => {
    openChannel({ 'GET /channels/c1': snapshot([first]) });
    await screen.findByText('hello');
    fireEvent.click(screen.getByTitle('Membres'));
    expect(within(screen.getByTestId('side-panel')).getByTestId('members-panel')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Messages épinglés'));
    expect(within(screen.getByTestId('side-panel')).getByTestId('pins-list')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Messages épinglés'));
    expect(screen.queryByTestId('side-panel')).toBeNull();
  });

  it('edits the last own message on Up in an empty composer', async () => {
    const later = message({ id: 'm3', senderId: 'u2', content: 'from bob', createdAt: '2026-01-01T10:02:00.000Z' });
    openChannel({ 'GET /channels/c1': snapshot([first, mine, later]) });
    await screen.findByText('my text');
    fireEvent.keyDown(await screen.findByLabelText('Message'), { key: 'ArrowUp' });
    expect((screen.getByLabelText('Modifier le message') as HTMLTextAreaElement).value).toBe('my text');
  });
});
