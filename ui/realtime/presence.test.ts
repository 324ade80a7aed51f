import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChannelMember } from '../api/types';
import { createAppStore } from '../state/appStore';
import { partitionMemberPresence } from './memberPresence';
import { createPresenceOperations } from './presenceOperations';
import { createPresenceStore } from './presenceStore';
import { HEARTBEAT_INTERVAL_MS, startPresenceSubscription } from './presenceSubscription';
import { channel, message } from './testing/fixtures';
import { fakeSocketFactory } from './testing/fakeSocket';
import { createTypingThrottle } from './typingThrottle';
import { RealtimeTransport, subscriptionIdentifier } from './transport';

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('presence store', () => {
  it('keeps a user in at most one of online and away', () => {
    const s = createPresenceStore();
    s.getState().setAway('u');
    s.getState().setOnline('u');
    expect(s.getState().onlineUsers).toEqual({ u: true });
    expect(s.getState().awayUsers).toEqual({});
    s.getState().setAway('u');
    expect(s.getState().getPresenceStatus('u')).toBe('away');
    expect(s.getState().isOnline('u')).toBe(false);
    s.getState().setOffline('u');
    expect(s.getState().getPresenceStatus('u')).toBe('offline');
    expect(s.getState().getPresenceStatus('nobody')).toBe('offline');
  });

  it.each([
    ['a registered agent, whatever its presence', 'a', undefined, 'agent'],
    ['a given agent type', 'u', 'Agents::Agent', 'agent'],
    ['a person with type User', 'u', 'User', 'online'],
    ['a person without type', 'u', undefined, 'online'],
  ])('badge status of %s', (_name, id, type, expected) => {
    const s = createPresenceStore();
    s.getState().setOnline('a');
    s.getState().setOnline('u');
    s.getState().registerAgent('a');
    expect(s.getState().getBadgeStatus(id, type)).toBe(expected);
  });

  it('registers agents from channels and messages in one change, none when nothing is new', () => {
    const s = createPresenceStore();
    const listener = vi.fn();
    s.subscribe(listener);
    const channels = [
      channel({ id: 'd1', channelType: 'direct', otherMemberId: 'a1', otherMemberType: 'Agents::Agent' }),
      channel({ id: 'd2', channelType: 'direct', otherMemberId: 'u1', otherMemberType: 'User' }),
      channel({ id: 'd3', channelType: 'direct', otherMemberId: 'a2' }),
      channel({ id: 'p', channelType: 'public', otherMemberId: 'a3', otherMemberType: 'Agents::Agent' }),
    ];
    s.getState().registerAgentsFromChannels(channels);
    expect(s.getState().agentUserIds).toEqual({ a1: true });
    expect(listener).toHaveBeenCalledTimes(1);
    s.getState().registerAgentsFromChannels(channels);
    s.getState().registerAgent('a1');
    expect(listener).toHaveBeenCalledTimes(1);
    s.getState().registerAgentsFromMessages([
      message({ id: 'm', senderId: 'a4', senderType: 'Agents::Agent' }),
      message({ id: 'n', senderId: 'u5' }),
      message({ id: 'o', senderId: 'a5', senderType: 'Bot' }),
    ]);
    expect(Object.keys(s.getState().agentUserIds)).toEqual(['a1', 'a4', 'a5']);
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('custom statuses, own status', () => {
    const s = createPresenceStore();
    s.getState().setCustomStatus('u', '🌴', 'off');
    s.getState().clearCustomStatus('u');
    expect(s.getState().customStatuses).toEqual({});
    expect(s.getState().myStatus).toBe('online');
    s.getState().setMyCustomStatus('', '');
    expect(s.getState().myCustomStatus).toBeNull();
    s.getState().setMyCustomStatus('', 'busy');
    expect(s.getState().myCustomStatus).toEqual({ emoji: '', text: 'busy' });
    s.getState().clearMyCustomStatus();
    expect(s.getState().myCustomStatus).toBeNull();
  });

  it('a repeated typing moves the user last and agent activity replaces typing', () => {
    const s = createPresenceStore();
    s.getState().addTyping('c', 'u1', 'A');
    s.getState().addTyping('c', 'u2', 'B');
    s.getState().addTyping('c', 'u1', 'A');
    expect(s.getState().typingUsers.c.map((e) => e.userId)).toEqual(['u2', 'u1']);
    s.getState().addAgentActivity('c', 'u2', 'B', 'working', { runId: 'r1' });
    expect(s.getState().typingUsers.c.map((e) => [e.userId, e.kind])).toEqual([
      ['u1', 'typing'],
      ['u2', 'agent_activity'],
    ]);
  });

  it.each([
    ['another run leaves the entry', { runId: 'r2' }, 1],
    ['no run removes it', {}, 0],
    ['the same run removes it', { runId: 'r1' }, 0],
    ['another mission leaves it', { missionId: 'm2' }, 1],
  ])('endAgentActivity: %s', (_name, options, left) => {
    const s = createPresenceStore();
    s.getState().addAgentActivity('c', 'a', 'Ada', 'working', { runId: 'r1', missionId: 'm1' });
    s.getState().endAgentActivity('c', 'a', options);
    expect(s.getState().typingUsers.c).toHaveLength(left);
  });

  it('drops typing after 5 s and agent activity after 120 s, and empty channels', () => {
    const s = createPresenceStore();
    s.getState().addTyping('c1', 'u', 'U');
    s.getState().addAgentActivity('c2', 'a', 'A', 'working');
    const before = s.getState();
    vi.advanceTimersByTime(4999);
    s.getState().clearStaleTyping();
    expect(s.getState()).toBe(before);
    vi.advanceTimersByTime(1);
    s.getState().clearStaleTyping();
    expect(Object.keys(s.getState().typingUsers)).toEqual(['c2']);
    expect(s.getState().typingUsers.c2).toBe(before.typingUsers.c2);
    vi.advanceTimersByTime(115000);
    s.getState().clearStaleTyping();
    expect(s.getState().typingUsers).toEqual({});
  });
});

describe('typing throttle', () => {
  it('sends the first call, then only more than 3000 ms after the last send', () => {
    let now = 0;
    const send = vi.fn();
    const notify = createTypingThrottle(send, () => now);
    const sentAt: number[] = [];
    for (const t of [0, 1000, 2000, 3000, 6001, 6002, 9001, 9002]) {
      now = t;
      const before = send.mock.calls.length;
      notify();
      if (send.mock.calls.length > before) sentAt.push(t);
    }
    expect(sentAt).toEqual([0, 6001, 9002]);
  });
});

describe('member presence partition', () => {
  const member = (id: string, fields: Partial<ChannelMember> = {}): ChannelMember => ({
    id,
    name: id,
    type: 'User',
    online: false,
    role: 'member',
    ...fields,
  });

  it('splits members in input order', () => {
    const members = [
      member('p-online'),
      member('bot', { actorType: 'bot' }),
      member('p-off'),
      member('agent-by-type', { type: 'Agents::Agent' }),
      member('human-actor', { type: 'Agents::Agent', actorType: 'human' }),
      member('server-online', { online: true }),
      member('lower', { type: 'user' }),
    ];
    const p = partitionMemberPresence(members, (id) => id === 'p-online');
    expect(p.members.map((m) => [m.id, m.isAgent, m.online])).toEqual([
      ['p-online', false, true],
      ['bot', true, true],
      ['p-off', false, false],
      ['agent-by-type', true, true],
      ['human-actor', false, false],
      ['server-online', false, true],
      ['lower', false, false],
    ]);
    expect(p.onlineUsers.map((m) => m.id)).toEqual(['p-online', 'server-online']);
    expect(p.agentMembers.map((m) => m.id)).toEqual(['bot', 'agent-by-type']);
    expect(p.offlineUsers.map((m) => m.id)).toEqual(['p-off', 'human-actor', 'lower']);
  });
});

describe('presence subscription and operations', () => {
  const P = subscriptionIdentifier('Velnix::PresenceChannel');

  function connected() {
    const factory = fakeSocketFactory();
    const transport = new RealtimeTransport({ createSocket: factory.create, random: () => 0 });
    transport.connect('ws://h/cable', 't');
    factory.last().open();
    factory.last().receive({ type: 'welcome' });
    const sent = () => factory.last().frames().map((f) => [f.command, f.data ?? null]);
    return { factory, transport, sent };
  }

  it('dispatches presence channel events, beats every 120 s and releases on stop', () => {
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    const { factory, transport, sent } = connected();
    const app = createAppStore();
    const presence = createPresenceStore();
    const missing = vi.fn();
    const stop = startPresenceSubscription({ transport, app, presence, onMissingChannel: missing });
    factory.last().receive({ identifier: P, message: { type: 'unread_update', channelId: 'c9', count: 2 } });
    factory.last().receive({ identifier: P, message: { type: 'presence_update', userId: 'u', status: 'online' } });
    expect(app.getState().unreadCounts.c9).toBe(2);
    expect(missing).toHaveBeenCalledWith('c9');
    expect(presence.getState().isOnline('u')).toBe(true);
    for (let i = 0; i < 40; i += 1) {
      vi.advanceTimersByTime(3000);
      factory.last().receive({ type: 'ping' });
    }
    expect(sent()).toEqual([['subscribe', null], ['message', '{"action":"heartbeat"}']]);
    stop();
    for (let i = 0; i < HEARTBEAT_INTERVAL_MS / 3000; i += 1) {
      vi.advanceTimersByTime(3000);
      factory.last().receive({ type: 'ping' });
    }
    expect(sent().map((f) => f[0])).toEqual(['subscribe', 'message', 'unsubscribe']);
  });

  it('the frame handle shares the server subscription and applies its local effect even offline', () => {
    const { factory, transport, sent } = connected();
    const presence = createPresenceStore();
    const shell = transport.subscribe('Velnix::PresenceChannel');
    const ops = createPresenceOperations(transport, presence);
    ops.setAway();
    ops.updateCustomStatus('🍕', 'lunch');
    expect(sent()).toEqual([
      ['subscribe', null],
      ['subscribe', null],
      ['message', '{"action":"set_away"}'],
      ['message', '{"action":"update_custom_status","emoji":"🍕","text":"lunch"}'],
    ]);
    factory.last().receive({ identifier: P, message: { type: 'status_update', userId: 'u', text: 'hi' } });
    factory.last().receive({ identifier: P, message: { type: 'presence_snapshot', users: 'nope' } });
    expect(presence.getState().customStatuses).toEqual({ u: { emoji: null, text: 'hi' } });
    factory.last().serverClose();
    ops.setAvailable();
    ops.clearCustomStatus();
    expect(presence.getState().myStatus).toBe('online');
    expect(presence.getState().myCustomStatus).toBeNull();
    ops.stop();
    shell.unsubscribe();
  });
});
