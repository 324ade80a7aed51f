import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import type { Message } from '../../api/types';
import { RealtimeContext, type RealtimeContextValue } from '../../realtime/RealtimeProvider';
import { usePresenceStore } from '../../realtime/presenceStore';
import { channel, message } from '../../realtime/testing/fixtures';
import type { Subscription } from '../../realtime/transport';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { ChannelPage } from './ChannelPage';
import { BASE, deferred, Failure, fakeInstance, type Request, type Route } from './fakeInstance';

// Plain text areas for the rich composer and editor, whose own tests drive them.
vi.mock('../composer/Composer', async () => ({ Composer: (await import('./testDoubles')).PlainComposer }));
vi.mock('../composer/InlineEditor', async () => ({ InlineEditor: (await import('./testDoubles')).PlainInlineEditor }));

/** A stand-in for the session's transport: one stream per channel, scriptable from the test. */
function fakeRealtime() {
  const streams = new Map<string, { deliver: (event: unknown) => void; performed: string[]; released: boolean }>();
  const reestablished = new Set<() => void>();
  const subscribed: string[] = [];
  const value = {
    transport: {
      onReestablished: (callback: () => void) => {
        reestablished.add(callback);
        return () => reestablished.delete(callback);
      },
    },
    subscribeToChannel: (channelId: string) => {
      subscribed.push(channelId);
      const handlers: ((event: unknown) => void)[] = [];
      const stream = { deliver: (event: unknown) => handlers.forEach((h) => h(event)), performed: [] as string[], released: false };
      streams.set(channelId, stream);
      return {
        onReceived: (handler: (event: unknown) => void) => handlers.push(handler),
        perform: (action: string) => stream.performed.push(action),
        unsubscribe: () => {
          stream.released = true;
        },
      } as unknown as Subscription;
    },
  } as unknown as RealtimeContextValue;
  return { value, streams, subscribed, reestablish: () => reestablished.forEach((cb) => cb()) };
}

const me = { id: 'u1', displayName: 'Alice', email: 'a@example.test' };
const hello = message({ id: 'm1', content: 'hello' });

function snapshotOf(messages: Message[], eventsSeq: number, id = 'c1') {
  return { channel: channel({ id, name: id }), messages, hasMore: false, lastReadMessageId: null, eventsSeq };
}

/** Answers the snapshots in turn, the last one for every later request. */
function inTurn(...answers: unknown[]): Route {
  let next = 0;
  return () => answers[Math.min(next++, answers.length - 1)];
}

function setup(routes: Record<string, Route | unknown> = {}) {
  const instance = fakeInstance({
    'GET /channels/c1': snapshotOf([hello], 4),
    'GET /channels/c1/active_project': { project: null },
    'GET /channels/c2': snapshotOf([message({ id: 'n1', channelId: 'c2', content: 'in c2' })], 1, 'c2'),
    'GET /channels/c2/active_project': { project: null },
    'GET /channels/c1/events': { events: [], hasMore: false },
    'GET /channels/c2/events': { events: [], hasMore: false },
    'POST /channels/c1/mark_read': {},
    'POST /channels/c2/mark_read': {},
    ...routes,
  });
  const realtime = fakeRealtime();
  const page = (channelId: string) => (
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <RealtimeContext.Provider value={realtime.value}>
        <MemoryRouter>
          <ChannelPage channelId={channelId} currentUser={me} />
        </MemoryRouter>
      </RealtimeContext.Provider>
    </ApiProvider>
  );
  const view = render(page('c1'));
  const live = (event: unknown, channelId = 'c1') => act(() => realtime.streams.get(channelId)!.deliver(event));
  const open = (channelId: string) => view.rerender(page(channelId));
  return { ...instance, realtime, view, live, open };
}

function storeMessages(channelId = 'c1'): Message[] {
  return useAppStore.getState().messages[channelId] ?? [];
}

async function typeAndSend(text: string) {
  const box = await screen.findByLabelText('Message', { selector: 'textarea' });
  fireEvent.change(box, { target: { value: text } });
  fireEvent.keyDown(box, { key: 'Enter' });
}

beforeEach(() => {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});

const liveOne = message({ id: 'm2', senderId: 'u2', senderName: 'Bob', content: 'live one', createdAt: '2026-01-01T10:05:00.000Z' });

describe('the channel page on the live stream', () => {
  it('draws a message from someone else as it arrives', async () => {
    const { live } = setup();
    await screen.findByText('hello');
    live({ type: 'new_message', seq: 5, message: liveOne });
    expect(await screen.findByText('live one')).toBeTruthy();
  });

  it.each([
    ['the connection comes back', (r: ReturnType<typeof fakeRealtime>) => r.reestablish()],
    ['the document becomes visible', () => document.dispatchEvent(new Event('visibilitychange'))],
    ['the window gains focus', () => window.dispatchEvent(new Event('focus'))],
    ['the server can no longer replay', () => {}],
  ])('a reload when %s keeps what live events brought after the snapshot was built', async (name, trigger) => {
    const events = deferred<unknown>();
    const resetFirst = name.startsWith('the server');
    let catchUps = 0;
    const { realtime, live, sent } = setup({
      // The reload's snapshot was built at 4, before the live events below.
      'GET /channels/c1': inTurn(snapshotOf([hello], 4), snapshotOf([{ ...hello, content: 'hello again' }], 4)),
      // The opening's catch-up finds nothing; from the gap at 6 the server can no longer replay.
      'GET /channels/c1/events': (request: Request) =>
        request.path.endsWith('since_seq=6')
          ? { events: [], hasMore: false, resetRequired: true }
          : ++catchUps === 1
            ? { events: [], hasMore: false }
            : events.promise,
    });
    await screen.findByText('hello');
    live({ type: 'new_message', seq: 5, message: liveOne });
    live({ type: 'reaction_added', seq: 6, channelId: 'c1', messageId: 'm2', emoji: '🎉', actorId: 'u3' });
    // A gap (7 missing): with a reset answer, the page reloads through the reset.
    if (resetFirst) live({ type: 'typing', seq: 8, userId: 'u2', userName: 'Bob' });
    act(() => trigger(realtime));
    await screen.findByText('hello again');
    expect(screen.getByText('live one')).toBeTruthy();
    expect(storeMessages().find((m) => m.id === 'm2')?.reactions).toEqual([{ emoji: '🎉', count: 1, actorIds: ['u3'] }]);
    expect(sent('GET /channels/c1/messages')).toHaveLength(0);
    // The events after the snapshot's sequence are replayed on top of it.
    await waitFor(() => expect(sent('GET /channels/c1/events?since_seq=4').length).toBeGreaterThan(0));
    await act(async () =>
      events.resolve({ events: [{ type: 'new_message', seq: 5, message: liveOne }, { type: 'reaction_added', seq: 6, channelId: 'c1', messageId: 'm2', emoji: '🎉', actorId: 'u3' }], hasMore: false }),
    );
    expect(storeMessages().map((m) => [m.id, m.content, m.reactions.length])).toEqual([
      ['m1', 'hello again', 0],
      ['m2', 'live one', 1],
    ]);
  });

  it('catches up after the snapshot even when no live event follows it', async () => {
    // Posted after the snapshot was built, before the stream was listening.
    setup({ 'GET /channels/c1/events': { events: [{ type: 'new_message', seq: 5, message: liveOne }], hasMore: false } });
    expect(await screen.findByText('live one')).toBeTruthy();
  });

  it.each<[string, Record<string, unknown>]>([
    ['without a message list', { hasMore: false, eventsSeq: 9 }],
    ['with a broken message', { messages: [null], hasMore: false, eventsSeq: 9 }],
  ])('a reload answered %s keeps the list shown and says so', async (_name, answer) => {
    const logged = vi.fn();
    const warn = vi.spyOn(console, 'warn').mockImplementation(logged);
    const error = vi.spyOn(console, 'error').mockImplementation(logged);
    const { live, realtime, requests } = setup({
      'GET /channels/c1': inTurn(snapshotOf([hello], 4), { channel: channel({ id: 'c1' }), ...answer }),
    });
    await screen.findByText('hello');
    live({ type: 'new_message', seq: 5, message: liveOne });
    act(() => realtime.reestablish());
    await waitFor(() => expect(requests.filter((r) => r.path === '/channels/c1')).toHaveLength(2));
    await waitFor(() => expect(logged).toHaveBeenCalledWith(expect.stringContaining('[ChannelPage]'), 'c1', ...(answer.messages ? [expect.anything()] : [])));
    expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm2']);
    warn.mockRestore();
    error.mockRestore();
  });

  it('older pages load from the first message of the merged list', async () => {
    const older = (id: string, minute: number) => message({ id, content: id, createdAt: `2026-01-01T09:${String(minute).padStart(2, '0')}:00.000Z` });
    const { realtime, live, sent } = setup({
      'GET /channels/c1': { ...snapshotOf([hello], 4), hasMore: true },
      'GET /channels/c1/messages': { messages: [older('m0', 0)], hasMore: true },
    });
    await screen.findByText('hello');
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    await screen.findByText('m0');
    live({ type: 'new_message', seq: 5, message: liveOne });
    act(() => realtime.reestablish());
    // The reload keeps the latest page and what came after it; the older page goes.
    await waitFor(() => expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm2']));
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    await screen.findByText('m0');
    expect(sent('GET /channels/c1/messages').map((r) => r.path)).toEqual([
      '/channels/c1/messages?before=m1&limit=50',
      '/channels/c1/messages?before=m1&limit=50',
    ]);
    expect(storeMessages().map((m) => m.id)).toEqual(['m0', 'm1', 'm2']);
  });

  it('an older page keeps a change made to its messages while it was on its way', async () => {
    const older = message({ id: 'm0', content: 'ancien', createdAt: '2026-01-01T09:00:00.000Z' });
    const pageAnswer = deferred<unknown>();
    const reaction = { type: 'reaction_added', seq: 5, channelId: 'c1', messageId: 'm0', emoji: '👀', actorId: 'u3' };
    const { live, sent } = setup({
      'GET /channels/c1': { ...snapshotOf([hello], 4), hasMore: true },
      'GET /channels/c1/messages': () => pageAnswer.promise,
      // Nothing yet when the channel opens; the reaction afterwards.
      'GET /channels/c1/events': inTurn({ events: [], hasMore: false }, { events: [reaction], hasMore: false }),
    });
    await screen.findByText('hello');
    fireEvent.click(screen.getByText('Charger les messages précédents'));
    live(reaction);
    const before = sent('GET /channels/c1/events').length;
    await act(async () => pageAnswer.resolve({ messages: [older], hasMore: false }));
    await waitFor(() => expect(storeMessages()[0].reactions).toEqual([{ emoji: '👀', count: 1, actorIds: ['u3'] }]));
    expect(sent('GET /channels/c1/events').length).toBe(before + 1);
  });

  it('a snapshot built after a live edit takes the newer text', async () => {
    const { live, realtime } = setup({
      'GET /channels/c1': inTurn(snapshotOf([hello], 4), snapshotOf([{ ...hello, content: 'edited twice' }], 6)),
    });
    await screen.findByText('hello');
    live({ type: 'message_updated', seq: 5, message: { id: 'm1', channelId: 'c1', content: 'edited once' } });
    await screen.findByText('edited once');
    act(() => realtime.reestablish());
    expect(await screen.findByText('edited twice')).toBeTruthy();
  });

  it.each<[string, unknown[], (m: Message) => void]>([
    [
      'an edit',
      [{ type: 'message_updated', seq: 5, message: { ...hello, content: 'stale text' } }],
      (m) => expect(m.content).toBe('fresh text'),
    ],
    [
      'a reaction',
      [
        { type: 'reaction_added', seq: 5, channelId: 'c1', messageId: 'm1', emoji: '👍', actorId: 'u3' },
        { type: 'reaction_added', seq: 6, channelId: 'c1', messageId: 'm1', emoji: '👍', actorId: 'u4' },
      ],
      // u3 took theirs back live; u4's, missed, comes with the page.
      (m) =>
        expect(m.reactions).toEqual([
          { emoji: '🎉', count: 1, actorIds: ['u5'] },
          { emoji: '👍', count: 1, actorIds: ['u4'] },
        ]),
    ],
    [
      'an edit carrying the whole message',
      [{ type: 'message_updated', seq: 6, message: { ...hello, content: 'stale text', reactions: [] } }],
      (m) => expect(m.reactions).toEqual([{ emoji: '🎉', count: 1, actorIds: ['u5'] }]),
    ],
  ])('a replay page built before a newer live change does not revert it: %s', async (_name, page, check) => {
    const events = deferred<unknown>();
    const { live } = setup({
      'GET /channels/c1': snapshotOf([{ ...hello, reactions: [] }], 4),
      'GET /channels/c1/events': () => events.promise,
    });
    await screen.findByText('hello');
    live({ type: 'reaction_added', seq: 5, channelId: 'c1', messageId: 'm1', emoji: '👍', actorId: 'u3' });
    // 6 is missed: the replay from 5 goes out; meanwhile newer live changes arrive.
    live({ type: 'message_updated', seq: 7, message: { id: 'm1', channelId: 'c1', content: 'fresh text' } });
    live({ type: 'reaction_removed', seq: 8, channelId: 'c1', messageId: 'm1', emoji: '👍', actorId: 'u3' });
    live({ type: 'reaction_added', seq: 9, channelId: 'c1', messageId: 'm1', emoji: '🎉', actorId: 'u5' });
    await act(async () => events.resolve({ events: page, hasMore: false }));
    const m1 = storeMessages().find((m) => m.id === 'm1')!;
    check(m1);
    expect(m1.content).toBe('fresh text');
  });

  it('subscribes once per channel opened, not again when its snapshot has arrived', async () => {
    const { realtime, open } = setup();
    await screen.findByText('hello');
    open('c2');
    await screen.findByText('in c2');
    expect(realtime.subscribed).toEqual(['c1', 'c2']);
    expect(realtime.streams.get('c2')!.released).toBe(false);
  });

  it('sends one typing notice for a burst of keystrokes', async () => {
    const { realtime } = setup();
    await screen.findByText('hello');
    const box = await screen.findByLabelText('Message', { selector: 'textarea' });
    for (const text of ['a', 'ab', 'abc']) fireEvent.change(box, { target: { value: text } });
    expect(realtime.streams.get('c1')!.performed).toEqual(['typing']);
  });

  it('releases the stream when the page goes away', async () => {
    const { realtime, view } = setup();
    await screen.findByText('hello');
    view.unmount();
    await waitFor(() => expect(realtime.streams.get('c1')!.released).toBe(true));
  });
});

describe('local sends across a channel switch', () => {
  it.each([
    ['fails', (answer: ReturnType<typeof deferred<unknown>>) => answer.resolve(new Failure(500)), 'failed'],
    ['succeeds', (answer: ReturnType<typeof deferred<unknown>>) => answer.resolve(message({ id: 'm9', senderId: 'u1', content: 'en route' })), 'saved'],
  ])('keeps a send still on its way when the channel is opened again; its answer, when it %s, lands on it', async (_name, settle, outcome) => {
    const answer = deferred<unknown>();
    const { open } = setup({ 'POST /channels/c1/messages': () => answer.promise });
    await screen.findByText('hello');
    await typeAndSend('en route');
    const pending = storeMessages().at(-1)!;
    expect(pending.sendStatus).toBe('pending');
    open('c2');
    await screen.findByText('in c2');
    open('c1');
    await screen.findByText('hello');
    expect(screen.getByText('en route')).toBeTruthy();
    await act(async () => settle(answer));
    if (outcome === 'failed') {
      expect(await screen.findByText("Échec de l'envoi")).toBeTruthy();
      expect(storeMessages().map((m) => [m.id, m.content, m.sendStatus])).toEqual([
        ['m1', 'hello', undefined],
        [pending.id, 'en route', 'failed'],
      ]);
    } else {
      await waitFor(() => expect(storeMessages().map((m) => m.id)).toEqual(['m1', 'm9']));
    }
  });

  it('keeps a failed send with its text and retry when the channel is opened again', async () => {
    const { open } = setup({ 'POST /channels/c1/messages': new Failure(502) });
    await screen.findByText('hello');
    await typeAndSend('perdu ?');
    await screen.findByText("Échec de l'envoi");
    open('c2');
    await screen.findByText('in c2');
    open('c1');
    await screen.findByText('hello');
    expect(screen.getByText('perdu ?')).toBeTruthy();
    expect(screen.getByText('Réessayer')).toBeTruthy();
  });
});

describe('a send whose answer was lost but which the server stored', () => {
  function storingInstance() {
    const stored: Message[] = [];
    let loseAnswer = true;
    const post = (request: Request) => {
      const clientId = String(request.body?.client_id);
      // The server recognises a send it already holds by its client id.
      let saved = stored.find((m) => m.clientId === clientId);
      if (!saved) {
        saved = message({ id: `s${stored.length + 1}`, senderId: 'u1', content: String(request.body?.content), clientId, createdAt: '2026-01-01T11:00:00.000Z' });
        stored.push(saved);
      }
      if (loseAnswer) {
        loseAnswer = false;
        return new Failure(504);
      }
      return saved;
    };
    return { stored, post };
  }

  it('a retry sends the same client id and the message is shown once', async () => {
    const server = storingInstance();
    const { sent } = setup({ 'POST /channels/c1/messages': server.post });
    await screen.findByText('hello');
    await typeAndSend('une fois');
    await screen.findByText("Échec de l'envoi");
    fireEvent.click(screen.getByText('Réessayer'));
    await waitFor(() => expect(storeMessages().map((m) => m.id)).toEqual(['m1', 's1']));
    const ids = sent('POST /channels/c1/messages').map((r) => r.body?.client_id);
    expect(ids).toHaveLength(2);
    expect(ids[1]).toBe(ids[0]);
    expect(server.stored).toHaveLength(1);
  });

  it('a reload whose snapshot holds it replaces the failed copy', async () => {
    const server = storingInstance();
    const { realtime } = setup({
      'POST /channels/c1/messages': server.post,
      'GET /channels/c1': () => snapshotOf([hello, ...server.stored], 4 + server.stored.length),
    });
    await screen.findByText('hello');
    await typeAndSend('une fois');
    await screen.findByText("Échec de l'envoi");
    act(() => realtime.reestablish());
    await waitFor(() => expect(storeMessages().map((m) => m.id)).toEqual(['m1', 's1']));
    expect(screen.getAllByText('une fois')).toHaveLength(1);
  });
});

describe('a snapshot load that fails', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  const requestsOf = (requests: Request[], path: string) => requests.filter((r) => r.method === 'GET' && r.path === path);

  it('is tried again until the opening load arrives', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { requests } = setup({
      'GET /channels/c1': inTurn(new Failure(502), new Failure(503), { ...snapshotOf([hello], 4), lastReadMessageId: 'm1' }),
    });
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await waitFor(() => expect(requestsOf(requests, '/channels/c1')).toHaveLength(2));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(await screen.findByText('hello')).toBeTruthy();
    expect(requestsOf(requests, '/channels/c1')).toHaveLength(3);
  });

  it('a reload that answers while the opening request is still stuck ends the loading', async () => {
    const stuck = deferred<unknown>();
    const { realtime } = setup({ 'GET /channels/c1': inTurn(stuck.promise, snapshotOf([hello], 4)) });
    await screen.findByText('...');
    act(() => realtime.reestablish());
    expect(await screen.findByText('hello')).toBeTruthy();
    expect(screen.queryByText('...')).toBeNull();
    // The stuck answer, when it finally comes, is older and changes nothing shown.
    await act(async () => stuck.resolve(snapshotOf([{ ...hello, content: 'stale' }], 3)));
    expect(screen.getByText('hello')).toBeTruthy();
  });

  it('is tried again after a reload fails, keeping the list shown meanwhile', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { realtime } = setup({
      'GET /channels/c1': inTurn(snapshotOf([hello], 4), new Failure(502), snapshotOf([{ ...hello, content: 'hello again' }], 6)),
    });
    await screen.findByText('hello');
    act(() => realtime.reestablish());
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(screen.getByText('hello')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(await screen.findByText('hello again')).toBeTruthy();
  });

  it.each([
    ['refused (the channel is gone)', new Failure(404), 'c1'],
    ['for a channel left meanwhile', new Failure(502), 'c2'],
  ])('is not tried again when %s', async (_name, failure, shown) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { realtime, requests, open } = setup({ 'GET /channels/c1': inTurn(snapshotOf([hello], 4), failure) });
    await screen.findByText('hello');
    act(() => realtime.reestablish());
    await waitFor(() => expect(requestsOf(requests, '/channels/c1')).toHaveLength(2));
    if (shown === 'c2') {
      open('c2');
      await screen.findByText('in c2');
    }
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(requestsOf(requests, '/channels/c1')).toHaveLength(2);
  });
});
