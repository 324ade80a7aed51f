import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelListResponse, UnreadCounts } from '../api/types';
import { createPresenceStore } from '../realtime/presenceStore';
import { channel } from '../realtime/testing/fixtures';
import { createAppStore } from './appStore';
import { createChannelLoader, runChannelLoader, useChannelLoadStatus } from './channelLoader';

function setup() {
  const app = createAppStore();
  const presence = createPresenceStore();
  let now = 100_000;
  const answers = {
    channels: { channels: [channel({ id: 'c1' }), channel({ id: 'd1', name: 'from channels' })] } as ChannelListResponse,
    directs: {
      channels: [channel({ id: 'd1', name: 'from directs', channelType: 'direct', otherMemberId: 'a1', otherMemberType: 'Agents::Agent' })],
    } as ChannelListResponse,
    counts: { unreadCounts: { c1: 3, d1: 1 }, mentionCounts: { c1: 1 } } as UnreadCounts,
  };
  const deps = {
    listChannels: vi.fn(() => Promise.resolve(answers.channels)),
    listDirects: vi.fn(() => Promise.resolve(answers.directs)),
    unreadCounts: vi.fn(() => Promise.resolve(answers.counts)),
    proactiveRefresh: vi.fn(() => Promise.resolve(true)),
  };
  const loader = createChannelLoader({ ...deps, app, presence, now: () => now });
  return { app, presence, loader, deps, answers, advance: (ms: number) => (now += ms) };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('full load', () => {
  it('lists directs first, once per id, sets counters and registers agents', async () => {
    const t = setup();
    t.app.getState().setUnreadCount('other', 7);
    await t.loader.fullLoad();
    const s = t.app.getState();
    expect(s.channels.map((c) => [c.id, c.name])).toEqual([
      ['d1', 'from directs'],
      ['c1', 'channel c1'],
    ]);
    expect(s.unreadCounts).toEqual({ other: 7, c1: 3, d1: 1 });
    expect(s.mentionCounts).toEqual({ c1: 1 });
    expect(t.presence.getState().agentUserIds).toEqual({ a1: true });
  });

  it('clears the counters of the active channel', async () => {
    const t = setup();
    t.app.getState().setActiveChannel('c1');
    await t.loader.fullLoad();
    expect(t.app.getState().unreadCounts).toEqual({ d1: 1 });
    expect(t.app.getState().mentionCounts).toEqual({});
  });

  it('an answer without mentionCounts changes no mention counter', async () => {
    const t = setup();
    t.app.getState().setMentionCount('c1', 5);
    t.answers.counts = { unreadCounts: { c1: 1 } };
    await t.loader.fullLoad();
    expect(t.app.getState().mentionCounts).toEqual({ c1: 5 });
  });

  it('applies nothing when one of the three requests fails', async () => {
    const t = setup();
    t.app.getState().setChannels([channel({ id: 'kept' })]);
    t.deps.unreadCounts.mockRejectedValueOnce(new Error('boom'));
    await t.loader.fullLoad();
    expect(t.app.getState().channels.map((c) => c.id)).toEqual(['kept']);
    expect(console.error).toHaveBeenCalledWith('Failed to load channels:', expect.any(Error));
  });

  it('drops an answer that arrives after the loader was cancelled', async () => {
    const t = setup();
    let release!: () => void;
    t.deps.listChannels.mockImplementationOnce(() => new Promise((r) => (release = () => r(t.answers.channels))));
    const load = t.loader.fullLoad();
    t.loader.cancel();
    release();
    await load;
    expect(t.app.getState().channels).toEqual([]);
  });
});

/** A request answered when the test says so. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('answers out of order', () => {
  const counts = (c1: number, mentions = 0): UnreadCounts => ({ unreadCounts: { c1 }, mentionCounts: { c1: mentions } });
  const list = (...ids: string[]): ChannelListResponse => ({ channels: ids.map((id) => channel({ id })) });

  it('an older full load answered last changes nothing', async () => {
    const t = setup();
    const older = [deferred<ChannelListResponse>(), deferred<ChannelListResponse>(), deferred<UnreadCounts>()] as const;
    t.deps.listChannels.mockReturnValueOnce(older[0].promise);
    t.deps.listDirects.mockReturnValueOnce(older[1].promise);
    t.deps.unreadCounts.mockReturnValueOnce(older[2].promise);
    const first = t.loader.fullLoad();
    t.answers.channels = list('c1', 'c2');
    t.answers.directs = list();
    t.answers.counts = counts(5, 1);
    await t.loader.fullLoad();
    older[0].resolve(list('c1'));
    older[1].resolve(list());
    older[2].resolve(counts(2));
    await first;
    expect(t.app.getState().channels.map((c) => c.id)).toEqual(['c1', 'c2']);
    expect(t.app.getState().unreadCounts).toEqual({ c1: 5 });
    expect(t.app.getState().mentionCounts).toEqual({ c1: 1 });
  });

  it('counts asked for before a live unread_update do not overwrite it; other channels are applied', async () => {
    const t = setup();
    await t.loader.fullLoad();
    const answer = deferred<UnreadCounts>();
    t.deps.unreadCounts.mockReturnValueOnce(answer.promise);
    const refresh = t.loader.foregroundRefresh();
    await vi.waitFor(() => expect(t.deps.unreadCounts).toHaveBeenCalledTimes(2));
    // The stream reports a newer count while the answer is on its way.
    t.app.getState().setUnreadCount('c1', 4);
    t.app.getState().setMentionCount('c1', 2);
    answer.resolve({ unreadCounts: { c1: 3, d1: 6 }, mentionCounts: { c1: 1 } });
    await refresh;
    expect(t.app.getState().unreadCounts).toEqual({ c1: 4, d1: 6 });
    expect(t.app.getState().mentionCounts).toEqual({ c1: 2 });
  });

  it('a counts refresh answered before an older full load keeps its counters', async () => {
    const t = setup();
    await t.loader.fullLoad();
    const slow = deferred<UnreadCounts>();
    t.deps.unreadCounts.mockReturnValueOnce(slow.promise);
    const full = t.loader.fullLoad();
    t.answers.counts = counts(9);
    await t.loader.foregroundRefresh();
    slow.resolve(counts(1));
    await full;
    expect(t.app.getState().unreadCounts.c1).toBe(9);
  });

  it('keeps a channel the stream added and drops one it removed while the list was on its way', async () => {
    const t = setup();
    t.answers.directs = list();
    t.answers.channels = list('c1', 'gone');
    await t.loader.fullLoad();
    const answer = deferred<ChannelListResponse>();
    t.deps.listChannels.mockReturnValueOnce(answer.promise);
    const load = t.loader.fullLoad();
    t.app.getState().addChannel(channel({ id: 'new' }));
    t.app.getState().removeChannel('gone');
    answer.resolve(list('c1', 'gone'));
    await load;
    expect(t.app.getState().channels.map((c) => c.id)).toEqual(['new', 'c1']);
  });
});

describe('load status', () => {
  it('says a failed full load failed, retries it, and clears once a load succeeds', async () => {
    const t = setup();
    t.deps.listDirects.mockRejectedValueOnce(new TypeError('Load failed'));
    await t.loader.fullLoad();
    expect(useChannelLoadStatus.getState()).toMatchObject({ failed: true, loading: false });
    useChannelLoadStatus.getState().retry();
    expect(useChannelLoadStatus.getState().loading).toBe(true);
    await vi.waitFor(() => expect(useChannelLoadStatus.getState()).toMatchObject({ failed: false, loading: false }));
    expect(t.app.getState().channels.map((c) => c.id)).toEqual(['d1', 'c1']);
    t.loader.cancel();
    expect(useChannelLoadStatus.getState().failed).toBe(false);
  });

  it('a failure older than a load that succeeded says nothing', async () => {
    const t = setup();
    const older = deferred<ChannelListResponse>();
    t.deps.listChannels.mockReturnValueOnce(older.promise);
    const first = t.loader.fullLoad();
    await t.loader.fullLoad();
    older.reject(new TypeError('Load failed'));
    await first;
    expect(useChannelLoadStatus.getState().failed).toBe(false);
  });
});

describe('foreground refresh', () => {
  it('runs one at a time; within 20 s of a full load only the counts are refreshed', async () => {
    const t = setup();
    await t.loader.fullLoad();
    t.advance(20000);
    await Promise.all([t.loader.foregroundRefresh(), t.loader.foregroundRefresh()]);
    expect(t.deps.proactiveRefresh).toHaveBeenCalledTimes(1);
    expect(t.deps.listChannels).toHaveBeenCalledTimes(1);
    expect(t.deps.unreadCounts).toHaveBeenCalledTimes(2);
    t.advance(20001);
    await t.loader.foregroundRefresh();
    expect(t.deps.listChannels).toHaveBeenCalledTimes(2);
  });

  it('goes on when the proactive refresh fails, and ignores a failing counts refresh', async () => {
    const t = setup();
    await t.loader.fullLoad();
    t.deps.proactiveRefresh.mockRejectedValueOnce(new Error('x'));
    t.deps.unreadCounts.mockRejectedValueOnce(new Error('y'));
    await expect(t.loader.foregroundRefresh()).resolves.toBeUndefined();
    await t.loader.foregroundRefresh();
    expect(t.deps.unreadCounts).toHaveBeenCalledTimes(3);
  });

  it('keeps the last-message preview the list answer lacks', async () => {
    const t = setup();
    await t.loader.fullLoad();
    t.app.getState().updateChannel('c1', { lastMessagePreview: 'live preview' });
    t.advance(30000);
    await t.loader.foregroundRefresh();
    expect(t.app.getState().channels.find((c) => c.id === 'c1')?.lastMessagePreview).toBe('live preview');
  });
});

describe('triggers', () => {
  it('loads at start, on re-established, on focus and on visibility; stops listening', async () => {
    const t = setup();
    const target = new EventTarget();
    const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState });
    let reestablished: (() => void) | null = null;
    const stop = runChannelLoader(t.loader, {
      target: target as unknown as Window,
      doc: doc as unknown as Document,
      onReestablished: (cb) => {
        reestablished = cb;
        return () => (reestablished = null);
      },
    });
    await vi.waitFor(() => expect(t.deps.listChannels).toHaveBeenCalledTimes(1));
    reestablished!();
    await vi.waitFor(() => expect(t.deps.listChannels).toHaveBeenCalledTimes(2));
    expect(console.info).toHaveBeenCalledWith('[VELNIX-RT] connection reestablished -> refetching channels + counts');
    target.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(t.deps.proactiveRefresh).toHaveBeenCalledTimes(1));
    // The focus refresh (counts only, within 20 s) has to end before another can start.
    await vi.waitFor(() => expect(t.deps.unreadCounts).toHaveBeenCalledTimes(3));
    await new Promise((r) => setTimeout(r, 0));
    doc.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(t.deps.proactiveRefresh).toHaveBeenCalledTimes(2));
    stop();
    expect(reestablished).toBeNull();
    target.dispatchEvent(new Event('focus'));
    await Promise.resolve();
    expect(t.deps.proactiveRefresh).toHaveBeenCalledTimes(2);
  });
});
