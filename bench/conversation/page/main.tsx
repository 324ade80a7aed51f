// Draws the real application frame and channel page over an in-memory instance, for
// screenshots and for the benchmark's timings.
import '../../../assets/styles.css';
import { createRoot, type Root } from 'react-dom/client';
import { ApiProvider } from '../../../ui/api/context';
import type { Message } from '../../../ui/api/types';
import { AppFrame } from '../../../ui/conversation/frame/AppFrame';
import { useAppStore } from '../../../ui/state/appStore';
import { createFakeClient, type FakeWorld } from './fakeClient';
import { channel, conversation, ME } from './sample';

declare global {
  interface Window {
    __open: (options: { messages: number; pageAll?: boolean; failing?: string[]; extra?: Message[] }) => Promise<number>;
    __switch: (options: { messages: number }) => Promise<number>;
    __home: () => void;
    __scroll: () => Promise<{ frames: number; longestMs: number; medianMs: number }>;
    __world: FakeWorld;
  }
}

let root: Root | null = null;

function nextFrame(): Promise<number> {
  return new Promise((r) => requestAnimationFrame(r));
}

/**
 * The open list holds `expected` messages, has taken its first position (the rows in
 * view are drawn then) and, when a channel is named, shows that channel's rows.
 */
function listDrawn(container: HTMLElement, expected: number, channelId?: string): boolean {
  const list = container.querySelector<HTMLElement>('[data-message-scroll]');
  if (!list || list.dataset.positioned === undefined || Number(list.dataset.messageCount) < expected) return false;
  return channelId === undefined || list.querySelector(`[data-message-id^="${channelId}-"]`) !== null;
}

/**
 * Resolves after the frame in which the list got drawn in place has been painted.
 * Watches the DOM rather than polling each frame: the list takes its position in an
 * animation frame, which a poll in the same frame could run just before.
 */
function whenListDrawn(container: HTMLElement, expected: number, channelId?: string): Promise<number> {
  return new Promise((resolve) => {
    const done = () => {
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now()));
    };
    const observer = new MutationObserver(() => {
      if (listDrawn(container, expected, channelId)) done();
    });
    observer.observe(container, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-positioned', 'data-message-count'] });
    if (listDrawn(container, expected, channelId)) done();
  });
}

/** Opens a channel of n messages; answers ms from mounting until the list is drawn in place. */
window.__open = async ({ messages, pageAll = false, failing = [], extra = [] }) => {
  root?.unmount();
  useAppStore.getState().reset();
  const id = '0c0ffee0-0000-4000-8000-000000000001';
  const list = [...conversation(id, messages), ...extra];
  const world: FakeWorld = { channels: [channel(id, 'general')], messages: { [id]: list }, failing: new Set(failing), latencyMs: 0 };
  window.__world = world;
  const client = createFakeClient(world, ME);
  if (pageAll) {
    const get = client.get;
    client.get = ((path: string) =>
      path.endsWith(`/channels/${id}`)
        ? Promise.resolve({ channel: world.channels[0], messages: list, hasMore: false, lastReadMessageId: null, eventsSeq: 0 })
        : get(path)) as typeof client.get;
  }
  useAppStore.getState().setChannels(world.channels);
  window.location.hash = `#/channels/${id}`;
  const expected = pageAll ? list.length : Math.min(50, list.length);
  const container = document.getElementById('root')!;
  const started = performance.now();
  root = createRoot(container);
  root.render(
    <ApiProvider client={client} baseUrl="">
      <AppFrame currentUser={{ id: ME.id, displayName: ME.name, email: 'alice@example.test' }} onSignOut={() => {}} version="bench" />
    </ApiProvider>,
  );
  return (await whenListDrawn(container, expected, id)) - started;
};

/**
 * Switches from one open channel to another of n messages inside a mounted frame (the
 * everyday case); answers ms from the navigation until the second's list is drawn in place.
 */
window.__switch = async ({ messages }) => {
  root?.unmount();
  useAppStore.getState().reset();
  const first = '0c0ffee0-0000-4000-8000-000000000001';
  const second = '0c0ffee0-0000-4000-8000-000000000002';
  const world: FakeWorld = {
    channels: [channel(first, 'general'), channel(second, 'produit')],
    messages: { [first]: conversation(first, messages), [second]: conversation(second, messages) },
    failing: new Set(),
    latencyMs: 0,
  };
  window.__world = world;
  const client = createFakeClient(world, ME);
  useAppStore.getState().setChannels(world.channels);
  window.location.hash = `#/channels/${first}`;
  const container = document.getElementById('root')!;
  root = createRoot(container);
  root.render(
    <ApiProvider client={client} baseUrl="">
      <AppFrame currentUser={{ id: ME.id, displayName: ME.name, email: 'alice@example.test' }} onSignOut={() => {}} version="bench" />
    </ApiProvider>,
  );
  await whenListDrawn(container, Math.min(50, messages), first);
  await nextFrame();
  const started = performance.now();
  window.location.hash = `#/channels/${second}`;
  return (await whenListDrawn(container, Math.min(50, messages), second)) - started;
};

/** The frame with no channel at all: the home view. */
window.__home = () => {
  root?.unmount();
  useAppStore.getState().reset();
  window.location.hash = '#/';
  root = createRoot(document.getElementById('root')!);
  const client = createFakeClient({ channels: [], messages: {}, failing: new Set(), latencyMs: 0 }, ME);
  root.render(
    <ApiProvider client={client} baseUrl="">
      <AppFrame currentUser={{ id: ME.id, displayName: ME.name, email: 'alice@example.test' }} onSignOut={() => {}} version="bench" />
    </ApiProvider>,
  );
};

/** Scrolls the open list from the end to the top, one step per frame. */
window.__scroll = async () => {
  const el = document.querySelector<HTMLElement>('[data-message-scroll]')!;
  el.scrollTop = el.scrollHeight;
  await nextFrame();
  await nextFrame();
  const durations: number[] = [];
  let last = await nextFrame();
  while (el.scrollTop > 0) {
    el.scrollTop -= 240;
    const now = await nextFrame();
    durations.push(now - last);
    last = now;
  }
  durations.sort((a, b) => a - b);
  return { frames: durations.length, longestMs: durations.at(-1) ?? 0, medianMs: durations[Math.floor(durations.length / 2)] ?? 0 };
};
