import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, Message } from '../api/types';
import { createAppStore } from '../state/appStore';
import { MISSION_WAITING_BODY, REPEAT_WINDOW_MS, startNotificationWatcher, type NotificationWatcherOptions } from './notificationWatcher';

const ME = 'aaaa-0001';
const JULIEN = 'bbbb-0002';
const GENERAL = 'cccc-0001';
const QUIET = 'cccc-0002';

function channel(id: string, fields: Partial<Channel> = {}): Channel {
  return {
    id,
    name: id,
    channelType: 'public',
    createdAt: '2026-01-01T00:00:00.000Z',
    membershipsCount: 2,
    isFavorite: false,
    section: null,
    hidden: false,
    ...fields,
  };
}

function mission(id: string, name: string, status: string): Channel {
  return channel(id, { name, channelType: 'mission', metadata: { mission: { corvane_status: status } } });
}

function message(fields: Partial<Message> = {}): Message {
  return {
    id: 'dddd-0001',
    channelId: GENERAL,
    senderId: JULIEN,
    senderName: 'Julien',
    content: 'Bonjour **tout** le monde',
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: '2026-01-01T10:00:00.000Z',
    reactions: [],
    attachments: [],
    ...fields,
  };
}

function setup(overrides: Partial<NotificationWatcherOptions> = {}) {
  const listeners = new Set<(m: unknown) => void>();
  const transport = { onMessage: (cb: (m: unknown) => void) => listeners.add(cb), offMessage: (cb: (m: unknown) => void) => listeners.delete(cb) };
  const app = createAppStore();
  app.getState().setChannels([channel(GENERAL), channel(QUIET, { notificationPreference: 'muted' })]);
  const shown: Array<{ title: string; body: string }> = [];
  const states: string[] = [];
  let clock = 1_000_000;
  const focus = { value: false };
  const enabled = { value: true };
  const watcher = startNotificationWatcher({
    transport,
    currentUserId: () => ME,
    app,
    enabled: () => enabled.value,
    hasFocus: () => focus.value,
    determinePermission: async () => true,
    askPermission: async () => 'granted',
    show: (title, body) => shown.push({ title, body }),
    onPermission: (state) => states.push(state),
    now: () => clock,
    ...overrides,
  });
  return {
    app,
    shown,
    states,
    focus,
    enabled,
    watcher,
    listeners,
    send: (event: unknown) => listeners.forEach((cb) => cb(event)),
    advance: (ms: number) => (clock += ms),
  };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('event handler', () => {
  type Case = { name: string; event: unknown; focused?: boolean; enabled?: boolean; expected: Array<{ title: string; body: string }> };
  const unread = (fields: object = {}, notification: object = {}) => ({
    type: 'unread_update',
    channelId: GENERAL,
    count: 1,
    muted: false,
    notification: { senderId: JULIEN, senderName: 'Julien', content: 'Tu as vu ?', ...notification },
    ...fields,
  });
  const cases: Case[] = [
    { name: 'a message from another user, window in the background', event: { type: 'new_message', message: message() }, expected: [{ title: 'Julien', body: 'Bonjour tout le monde' }] },
    { name: 'my own message', event: { type: 'new_message', message: message({ senderId: ME }) }, expected: [] },
    { name: 'a system message', event: { type: 'new_message', message: message({ messageType: 'system' }) }, expected: [] },
    { name: 'a message while the window has the focus', focused: true, event: { type: 'new_message', message: message() }, expected: [] },
    { name: 'a message in a muted channel', event: { type: 'new_message', message: message({ channelId: QUIET }) }, expected: [] },
    { name: 'preference "false"', enabled: false, event: { type: 'new_message', message: message() }, expected: [] },
    {
      name: 'a mention of the user',
      event: { type: 'new_message', message: message({ content: `@[Moi](${ME}) regarde` }) },
      expected: [{ title: 'Julien vous a mentionné', body: '@Moi regarde' }],
    },
    { name: 'no sender name, empty text', event: { type: 'new_message', message: message({ senderName: '', content: '' }) }, expected: [{ title: 'Nouveau message', body: 'Nouveau message' }] },
    { name: 'visible_to names another user', event: { type: 'new_message', message: message({ metadata: { visible_to: 'eeee-0009' } }) }, expected: [] },
    { name: 'visibleTo names another user', event: { type: 'new_message', message: message({ metadata: { visibleTo: 'eeee-0009' } }) }, expected: [] },
    { name: 'visible_to names the user', event: { type: 'new_message', message: message({ metadata: { visible_to: ME } }) }, expected: [{ title: 'Julien', body: 'Bonjour tout le monde' }] },
    { name: 'an unread update while the window has the focus', focused: true, event: unread(), expected: [{ title: 'Julien', body: 'Tu as vu ?' }] },
    { name: 'an unread update marked muted', event: unread({ muted: true }), expected: [] },
    { name: 'an unread update of a channel muted here', event: unread({ channelId: QUIET }), expected: [] },
    { name: 'an unread update about my own message', event: unread({}, { senderId: ME }), expected: [] },
    { name: 'an unread update without a notification record', event: { type: 'unread_update', channelId: GENERAL, count: 3 }, expected: [] },
    { name: 'an unread update with preference "false"', enabled: false, event: unread(), expected: [] },
    { name: 'another event type', event: { type: 'typing', channelId: GENERAL, userId: JULIEN, userName: 'Julien' }, expected: [] },
  ];

  it.each(cases)('$name', async ({ event, focused = false, enabled = true, expected }) => {
    const t = setup();
    await settle();
    t.focus.value = focused;
    t.enabled.value = enabled;
    t.send(event);
    expect(t.shown).toEqual(expected);
  });

  it('shows nothing until the permission is known, nor when it is refused', async () => {
    const t = setup({ determinePermission: async () => false });
    t.send({ type: 'new_message', message: message() });
    await settle();
    t.send({ type: 'new_message', message: message() });
    expect(t.shown).toEqual([]);
    expect(t.states).toEqual(['denied']);
    await t.watcher.requestPermission();
    expect(t.states).toEqual(['denied', 'granted']);
    t.send({ type: 'new_message', message: message() });
    expect(t.shown).toHaveLength(1);
  });

  it('notifies once for a message that arrives as "new_message" and as "unread_update"', async () => {
    const t = setup();
    await settle();
    const m = message();
    t.send({ type: 'unread_update', channelId: GENERAL, count: 1, notification: { senderId: JULIEN, senderName: 'Julien', content: m.content } });
    t.send({ type: 'new_message', message: m });
    expect(t.shown).toHaveLength(1);
    t.advance(REPEAT_WINDOW_MS + 1);
    t.send({ type: 'new_message', message: { ...m, id: 'dddd-0002' } });
    expect(t.shown).toHaveLength(2);
  });

  it('reads the user at each event (the profile may come after the start)', async () => {
    let me = '';
    const t = setup({ currentUserId: () => me });
    await settle();
    me = ME;
    t.send({ type: 'new_message', message: message({ senderId: ME }) });
    expect(t.shown).toEqual([]);
  });

  it('stops listening when stopped', async () => {
    const t = setup();
    await settle();
    t.watcher.stop();
    expect(t.listeners.size).toBe(0);
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'needs_input')]);
    expect(t.shown).toEqual([]);
  });
});

describe('missions waiting for an answer', () => {
  it('does not notify for missions already waiting when the channels are first loaded', async () => {
    const t = setup();
    await settle();
    // The baseline is the first change with channels; an empty store gives none.
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'needs_input')]);
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'needs_input'), channel(GENERAL)]);
    expect(t.shown).toEqual([]);
  });

  it('notifies once when a running mission starts waiting', async () => {
    const t = setup();
    await settle();
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'running')]);
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'needs_input')]);
    t.app.getState().setUnreadCount(GENERAL, 2);
    t.app.getState().setChannels([mission('ffff-0001', 'audit', 'needs_input'), channel(GENERAL)]);
    expect(t.shown).toEqual([{ title: 'Mission audit', body: MISSION_WAITING_BODY }]);
  });

  it('notifies for a new mission channel that arrives waiting after the baseline', async () => {
    const t = setup();
    await settle();
    t.app.getState().setChannels([channel(GENERAL)]);
    t.app.getState().addChannel(mission('ffff-0002', 'veille', 'needs_input'));
    expect(t.shown).toEqual([{ title: 'Mission veille', body: MISSION_WAITING_BODY }]);
  });

  it.each([
    ['preference "false"', { enabled: false, muted: false }],
    ['the mission channel muted', { enabled: true, muted: true }],
  ])('stays silent with %s', async (_name, { enabled, muted }) => {
    const t = setup();
    await settle();
    t.enabled.value = enabled;
    const pref = muted ? { notificationPreference: 'muted' as const } : {};
    t.app.getState().setChannels([{ ...mission('ffff-0001', 'audit', 'running'), ...pref }]);
    t.app.getState().setChannels([{ ...mission('ffff-0001', 'audit', 'needs_input'), ...pref }]);
    expect(t.shown).toEqual([]);
  });
});
