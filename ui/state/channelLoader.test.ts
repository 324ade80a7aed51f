import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelListResponse, UnreadCounts } from '../api/types';
import { createPresenceStore } from '../realtime/presenceStore';
import { channel } from '../realtime/testing/fixtures';
import { createAppStore } from './appStore';
import { createChannelLoader, runChannelLoader } from './channelLoader';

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
