import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../api/context';
import type { ApiClient } from '../api/client';
import { useAppStore } from '../state/appStore';
import { RealtimeProvider } from './RealtimeProvider';
import { fakeSocketFactory } from './testing/fakeSocket';
import { RealtimeTransport, subscriptionIdentifier } from './transport';
import { useChannelSubscription, type UseChannelSubscriptionOptions } from './useChannelSubscription';

afterEach(() => useAppStore.getState().reset());

function setup() {
  const factory = fakeSocketFactory();
  const transport = new RealtimeTransport({ createSocket: factory.create });
  transport.connect('ws://h/cable', 't');
  factory.last().open();
  factory.last().receive({ type: 'welcome' });
  const get = vi.fn((path: string) => {
    void path;
    return new Promise(() => {});
  });
  const client = { baseUrl: 'https://i.example', get } as unknown as ApiClient;
  const wrapper = ({ children }: { children: ReactNode }) => (
    <ApiProvider client={client} baseUrl="https://i.example">
      <RealtimeProvider transport={transport}>{children}</RealtimeProvider>
    </ApiProvider>
  );
  const commands = () => factory.last().frames().map((f) => `${String(f.command)} ${String(f.identifier)}`);
  return { factory, transport, get, wrapper, commands };
}

const id = (channelId: string) => subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: channelId });

describe('useChannelSubscription', () => {
  it('follows the channel, uses the latest sequence without restarting, and releases on unmount', () => {
    const t = setup();
    const onReset = vi.fn();
    const { result, rerender, unmount } = renderHook((props: UseChannelSubscriptionOptions) => useChannelSubscription(props), {
      wrapper: t.wrapper,
      initialProps: { channelId: 'a1', startingSeq: null, onReset } as UseChannelSubscriptionOptions,
    });
    rerender({ channelId: 'a1', startingSeq: 10, onReset });
    act(() => t.factory.last().receive({ identifier: id('a1'), message: { type: 'typing', seq: 13, userId: 'u', userName: 'U' } }));
    expect(t.get).toHaveBeenCalledWith('/velnix/api/v1/channels/a1/events?since_seq=10');
    result.current.sendTyping();
    rerender({ channelId: 'b2', startingSeq: 10, onReset });
    unmount();
    expect(t.commands()).toEqual([
      `subscribe ${id('a1')}`,
      `message ${id('a1')}`,
      `unsubscribe ${id('a1')}`,
      `subscribe ${id('b2')}`,
      `unsubscribe ${id('b2')}`,
    ]);
  });

  it('hands each running subscription to the page, and none once it stops', () => {
    const t = setup();
    const onHandle = vi.fn();
    const { rerender, unmount } = renderHook((props: UseChannelSubscriptionOptions) => useChannelSubscription(props), {
      wrapper: t.wrapper,
      initialProps: { channelId: 'a1', onReset: () => {}, onHandle } as UseChannelSubscriptionOptions,
    });
    rerender({ channelId: 'b2', onReset: () => {}, onHandle });
    unmount();
    expect(onHandle.mock.calls.map(([handle]) => (handle as { channelId: string } | null)?.channelId ?? null)).toEqual([
      'a1',
      null,
      'b2',
      null,
    ]);
  });

  it('subscribes to nothing while disabled or without a channel', () => {
    const t = setup();
    renderHook(() => useChannelSubscription({ channelId: 'a1', enabled: false, onReset: () => {} }), { wrapper: t.wrapper });
    renderHook(() => useChannelSubscription({ channelId: null, onReset: () => {} }), { wrapper: t.wrapper });
    expect(t.commands()).toEqual([]);
  });
});
