import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import { RealtimeContext, type RealtimeContextValue } from '../../realtime/RealtimeProvider';
import { usePresenceStore } from '../../realtime/presenceStore';
import { channel, message } from '../../realtime/testing/fixtures';
import type { Subscription } from '../../realtime/transport';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';
import { ChannelPage } from './ChannelPage';
import { BASE, fakeInstance } from './fakeInstance';

/** A stand-in for the session's transport: one stream per channel, scriptable from the test. */
function fakeRealtime() {
  const streams = new Map<string, { deliver: (event: unknown) => void; performed: string[]; released: boolean }>();
  const reestablished = new Set<() => void>();
  const value = {
    transport: {
      onReestablished: (callback: () => void) => {
        reestablished.add(callback);
        return () => reestablished.delete(callback);
      },
    },
    subscribeToChannel: (channelId: string) => {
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
  return { value, streams, reestablish: () => reestablished.forEach((cb) => cb()) };
}

const me = { id: 'u1', displayName: 'Alice', email: 'a@example.test' };

function setup() {
  const instance = fakeInstance({
    'GET /channels/c1': { channel: channel({ id: 'c1', name: 'general' }), messages: [message({ id: 'm1', content: 'hello' })], hasMore: false, eventsSeq: 4 },
    'GET /channels/c1/active_project': { project: null },
    'GET /channels/c1/messages': { messages: [message({ id: 'm1', content: 'hello again' })], hasMore: false },
    'POST /channels/c1/mark_read': {},
  });
  const realtime = fakeRealtime();
  const view = render(
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <RealtimeContext.Provider value={realtime.value}>
        <MemoryRouter>
          <ChannelPage channelId="c1" currentUser={me} />
        </MemoryRouter>
      </RealtimeContext.Provider>
    </ApiProvider>,
  );
  return { ...instance, realtime, view };
}

beforeEach(() => {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});

describe('the channel page on the live stream', () => {
  it('draws a message from someone else as it arrives', async () => {
    const { realtime } = setup();
    await screen.findByText('hello');
    const live = message({ id: 'm2', senderId: 'u2', senderName: 'Bob', content: 'live one', createdAt: '2026-01-01T10:05:00.000Z' });
    act(() => realtime.streams.get('c1')!.deliver({ type: 'new_message', seq: 5, message: live }));
    expect(await screen.findByText('live one')).toBeTruthy();
  });

  it.each([
    ['the connection comes back', (r: ReturnType<typeof fakeRealtime>) => r.reestablish()],
    ['the document becomes visible', () => document.dispatchEvent(new Event('visibilitychange'))],
  ])('reloads the latest messages when %s', async (_name, trigger) => {
    const { realtime, sent } = setup();
    await screen.findByText('hello');
    act(() => trigger(realtime));
    await screen.findByText('hello again');
    expect(sent('GET /channels/c1/messages?limit=50')).toHaveLength(1);
  });

  it('sends one typing notice for a burst of keystrokes', async () => {
    const { realtime } = setup();
    await screen.findByText('hello');
    const box = screen.getByLabelText('Message', { selector: 'textarea' });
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
