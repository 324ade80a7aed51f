// The real-time client against a real dev instance: live events, recovery after a dropped
// socket or a stall, and a reset when the server can no longer replay. The application
// itself under faults is proven by tests/reliability (the real UI, through a fault proxy).
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Message, Reaction } from '../../../ui/api/types';
import { startClientSession, type ClientSession } from './clientSession';
import { signIn, startDevInstance, type DevInstance } from './devInstance';

interface AdminUser {
  id: string;
  displayName: string;
  actorType?: string | null;
}
interface TruthMessage extends Message {
  threadRepliesCount: number;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

let instance: DevInstance;
let me: AdminUser;
let others: AdminUser[];
let clientId: string;
let session: ClientSession | null = null;

async function newChannel(name: string): Promise<string> {
  const channel = await instance.admin<{ id: string }>('POST', '/admin/channels', {
    name,
    creator_id: others[0].id,
    member_ids: [me.id, ...others.map((u) => u.id)],
    channel_type: 'public',
  });
  return channel.id;
}

async function openSession(channelId: string): Promise<ClientSession> {
  const tokens = await signIn(instance.baseUrl);
  session = await startClientSession({ baseUrl: instance.baseUrl, clientId, tokens, channelId });
  await session.waitForSubscriptions();
  return session;
}

function post(channelId: string, userId: string, content: string, parentId?: string) {
  return instance.admin<Message>('POST', '/admin/messages', { channel_id: channelId, user_id: userId, content, parent_id: parentId });
}

async function until<T>(what: string, probe: () => T | Promise<T>, timeoutMs = 10000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await sleep(100);
  }
}

function reactionKey(reactions: Reaction[] | undefined): string {
  return JSON.stringify(
    (reactions ?? []).map((r) => [r.emoji, r.count, [...r.actorIds].sort()]).sort((a, b) => String(a[0]).localeCompare(String(b[0]))),
  );
}

/** Differences between the client's list of a channel and the server's truth. */
async function channelDifferences(s: ClientSession, channelId: string): Promise<string[]> {
  const truth = await instance.admin<{ messages: TruthMessage[] }>('GET', `/admin/channels/${channelId}/messages`);
  const list = s.stores.app.getState().messages[channelId] ?? [];
  const problems: string[] = [];
  const seen = new Set<string>();
  for (const m of list) {
    if (seen.has(m.id)) problems.push(`doubled ${m.id}`);
    seen.add(m.id);
  }
  for (let i = 1; i < list.length; i += 1) {
    if (Date.parse(list[i - 1].createdAt) > Date.parse(list[i].createdAt)) problems.push(`out of order at ${list[i].id}`);
  }
  const topLevel = truth.messages.filter((m) => !m.parentId && !m.metadata?.visible_to && !m.metadata?.visibleTo);
  const oldest = list.length ? list[0].createdAt : '';
  const byId = new Map(list.map((m) => [m.id, m]));
  for (const t of topLevel) {
    if (t.createdAt < oldest) continue;
    const m = byId.get(t.id);
    if (!m) {
      problems.push(`missing ${t.id}`);
      continue;
    }
    if (Boolean(m.deletedAt) !== Boolean(t.deletedAt)) problems.push(`deleted flag of ${t.id}`);
    // A deleted message keeps its other fields on the client; the server blanks them.
    if (t.deletedAt) continue;
    if (m.content !== t.content) problems.push(`content of ${t.id}: ${JSON.stringify(m.content)} vs ${JSON.stringify(t.content)}`);
    if ((m.threadRepliesCount ?? 0) !== t.threadRepliesCount)
      problems.push(`reply count of ${t.id}: ${m.threadRepliesCount} vs ${t.threadRepliesCount}`);
    if (reactionKey(m.reactions) !== reactionKey(t.reactions)) problems.push(`reactions of ${t.id}: ${reactionKey(m.reactions)} vs ${reactionKey(t.reactions)}`);
  }
  const known = new Set(truth.messages.map((m) => m.id));
  for (const m of list) if (!known.has(m.id)) problems.push(`unknown ${m.id}`);
  return problems;
}

async function counterDifferences(s: ClientSession, skip: string): Promise<string[]> {
  const truth = await instance.admin<{ unreadCounts: Record<string, number>; mentionCounts: Record<string, number> }>(
    'GET',
    `/admin/users/${me.id}/unread`,
  );
  const state = s.stores.app.getState();
  const problems: string[] = [];
  for (const [channelId, count] of Object.entries(truth.unreadCounts)) {
    if (channelId === skip) continue;
    if ((state.unreadCounts[channelId] ?? 0) !== count) problems.push(`unread ${channelId}: ${state.unreadCounts[channelId] ?? 0} vs ${count}`);
    const mentions = truth.mentionCounts[channelId] ?? 0;
    if ((state.mentionCounts[channelId] ?? 0) !== mentions) problems.push(`mentions ${channelId}: ${state.mentionCounts[channelId] ?? 0} vs ${mentions}`);
  }
  return problems;
}

beforeAll(async () => {
  // The presence channel's diagnostic line for every event would drown the figures.
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  // A short event log, so that a burst missed during a stall cannot be replayed.
  instance = await startDevInstance(['--token-ttl', '600', '--event-retention', '20']);
  const tokens = await signIn(instance.baseUrl);
  clientId = tokens.clientId;
  const profile = await fetch(`${instance.baseUrl}/velnix/api/v1/me`, { headers: { Authorization: `Bearer ${tokens.accessToken}` } });
  me = (await profile.json()) as AdminUser;
  const { users } = await instance.admin<{ users: AdminUser[] }>('GET', '/admin/users');
  others = users.filter((u) => u.id !== me.id && u.actorType !== 'bot').slice(0, 3);
  expect(others.length).toBeGreaterThanOrEqual(2);
});

afterEach(() => {
  session?.stop();
  session = null;
});

afterAll(async () => {
  await instance?.stop();
});

describe('real-time client against the dev instance', () => {
  it('receives live events on the open channel and counters of the others', async () => {
    const open = await newChannel('rt-live');
    const side = await newChannel('rt-live-side');
    const s = await openSession(open);
    const sent = await post(open, others[0].id, 'Bonjour **tout le monde**');
    await until('live message', () => s.stores.app.getState().messages[open]?.some((m) => m.id === sent.id));
    const preview = s.stores.app.getState().channels.find((c) => c.id === open)?.lastMessagePreview;
    expect(preview).toBe('Bonjour tout le monde');
    await post(side, others[1].id, `Salut @[${me.displayName}](${me.id})`);
    await until('unread counter', () => s.stores.app.getState().unreadCounts[side] === 1);
    await until('mention counter', () => s.stores.app.getState().mentionCounts[side] === 1);
  });

  it('reconnects after a server-side drop, re-subscribes, replays what it missed and converges', async () => {
    const open = await newChannel('rt-drop');
    const side = await newChannel('rt-drop-side');
    const s = await openSession(open);
    const before = s.stats.reestablished;
    const dropped = await instance.admin<{ connections: number }>('POST', `/admin/realtime/drop?user_id=${me.id}`);
    expect(dropped.connections).toBeGreaterThan(0);
    const missed = [await post(open, others[0].id, 'pendant la coupure 1'), await post(side, others[1].id, 'à côté')];
    await until('re-established connection', () => s.stats.reestablished === before + 1 && s.transport.getState() === 'connected');
    await s.waitForSubscriptions();
    const after = await post(open, others[1].id, 'après la coupure');
    await until('messages after reconnection', async () => (await channelDifferences(s, open)).length === 0);
    const ids = s.stores.app.getState().messages[open].map((m) => m.id);
    expect(ids).toEqual(expect.arrayContaining([missed[0].id, after.id]));
    await until('counters', async () => (await counterDifferences(s, open)).length === 0);

    // A stall loses frames without closing the socket: the next live event reveals the gap.
    const fetchesBefore = s.stats.replayFetches;
    await instance.admin('POST', `/admin/realtime/stall?user_id=${me.id}&duration_ms=1500`);
    const lost = await post(open, others[0].id, 'perdu pendant le silence');
    await sleep(1700);
    await post(open, others[0].id, 'révèle le trou');
    await until('replayed message', () => s.stores.app.getState().messages[open].some((m) => m.id === lost.id));
    expect(s.stats.replayFetches).toBeGreaterThan(fetchesBefore);
    expect(await channelDifferences(s, open)).toEqual([]);
  });

  it('reloads once when the server can no longer replay, then goes on without more resets', async () => {
    const open = await newChannel('rt-reset');
    const s = await openSession(open);
    await instance.admin('POST', `/admin/realtime/stall?user_id=${me.id}&duration_ms=2500`);
    for (let i = 0; i < 30; i += 1) await post(open, others[0].id, `rafale ${i}`);
    await sleep(2700);
    await post(open, others[1].id, 'après la rafale');
    await until('reset', () => s.stats.resets === 1);
    await until('reloaded list', async () => (await channelDifferences(s, open)).length === 0);
    const fetches = s.stats.replayFetches;
    for (let i = 0; i < 5; i += 1) await post(open, others[0].id, `suite ${i}`);
    await until('live messages after the reset', async () => (await channelDifferences(s, open)).length === 0);
    expect(s.stats.resets).toBe(1);
    expect(s.stats.replayFetches).toBe(fetches);
  });
});
