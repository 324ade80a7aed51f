import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeSocketFactory } from './testing/fakeSocket';
import { RealtimeTransport, reconnectDelay, redactToken, socketUrl, subscriptionIdentifier, type TransportState } from './transport';

type Step =
  | ['connect', string?, string?]
  | ['open']
  | ['frame', unknown]
  | ['tick', number]
  | ['serverClose']
  | ['updateToken', string]
  | ['disconnect'];

function setup(random = 0) {
  const factory = fakeSocketFactory();
  const transport = new RealtimeTransport({ createSocket: factory.create, random: () => random });
  const states: TransportState[] = [];
  const calls = { disconnect: 0, reconnect: 0, reestablished: 0 };
  transport.onStateChange((s) => states.push(s));
  transport.onDisconnect(() => (calls.disconnect += 1));
  transport.onReconnect(() => (calls.reconnect += 1));
  transport.onReestablished(() => (calls.reestablished += 1));
  const run = (steps: Step[]) => {
    for (const step of steps) {
      switch (step[0]) {
        case 'connect':
          transport.connect(step[1] ?? 'ws://host/cable', step[2] ?? 'tok');
          break;
        case 'open':
          factory.last().open();
          break;
        case 'frame':
          factory.last().receive(step[1]);
          break;
        case 'tick':
          vi.advanceTimersByTime(step[1]);
          break;
        case 'serverClose':
          factory.last().serverClose();
          break;
        case 'updateToken':
          transport.updateToken(step[1]);
          break;
        case 'disconnect':
          transport.disconnect();
          break;
      }
    }
  };
  return { transport, factory, states, calls, run };
}

const WELCOME = { type: 'welcome' };
const PING = { type: 'ping', message: 1 };
const connected: Step[] = [['connect'], ['open'], ['frame', WELCOME]];

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('transport state machine', () => {
  const cases: {
    name: string;
    steps: Step[];
    state: TransportState;
    states: TransportState[];
    sockets: number;
    calls?: Partial<{ disconnect: number; reconnect: number; reestablished: number }>;
  }[] = [
    {
      name: 'welcome completes the handshake; the first connection is not "re-established"',
      steps: connected,
      state: 'connected',
      states: ['connecting', 'connected'],
      sockets: 1,
      calls: { reestablished: 0, reconnect: 0, disconnect: 0 },
    },
    {
      name: 'a ping before welcome completes it and the later welcome changes nothing',
      steps: [['connect'], ['open'], ['frame', PING], ['frame', WELCOME]],
      state: 'connected',
      states: ['connecting', 'connected'],
      sockets: 1,
      calls: { reestablished: 0 },
    },
    {
      name: 'a server close reconnects after the delay and the handshake re-establishes once',
      steps: [...connected, ['serverClose'], ['tick', 499]],
      state: 'reconnecting',
      states: ['connecting', 'connected', 'reconnecting'],
      sockets: 1,
      calls: { disconnect: 1, reconnect: 0 },
    },
    {
      name: 'reconnection: new socket, reconnect listener, then re-established once',
      steps: [...connected, ['serverClose'], ['tick', 500], ['open'], ['frame', PING], ['frame', WELCOME], ['frame', PING]],
      state: 'connected',
      states: ['connecting', 'connected', 'reconnecting', 'connecting', 'connected'],
      sockets: 2,
      calls: { disconnect: 1, reconnect: 1, reestablished: 1 },
    },
    {
      name: 'silence for 6 s is tolerated (the beat sees exactly 6000 ms)',
      steps: [...connected, ['tick', 6000]],
      state: 'connected',
      states: ['connecting', 'connected'],
      sockets: 1,
    },
    {
      name: 'silence past 6 s is stale at the next beat; no disconnect listener on this path',
      steps: [...connected, ['tick', 9000]],
      state: 'reconnecting',
      states: ['connecting', 'connected', 'reconnecting'],
      sockets: 1,
      calls: { disconnect: 0 },
    },
    {
      name: 'frames every 3 s keep the connection, even frames that are not JSON',
      steps: [...connected, ...Array.from({ length: 10 }, (_, i): Step[] => [['tick', 3000], ['frame', i % 2 ? PING : 'not json {']]).flat()],
      state: 'connected',
      states: ['connecting', 'connected'],
      sockets: 1,
    },
    {
      name: 'opened without handshake for more than 6 s: welcome time-out',
      steps: [['connect'], ['open'], ['tick', 9000]],
      state: 'reconnecting',
      states: ['connecting', 'reconnecting'],
      sockets: 1,
    },
    {
      name: 'never opened: still waiting at 9 s, abandoned at the next beat',
      steps: [['connect'], ['tick', 9000]],
      state: 'connecting',
      states: ['connecting'],
      sockets: 1,
    },
    {
      name: 'never opened: abandoned after 10 s',
      steps: [['connect'], ['tick', 12000]],
      state: 'reconnecting',
      states: ['connecting', 'reconnecting'],
      sockets: 1,
    },
    {
      name: 'disconnect frame with reconnect true forces a reconnection',
      steps: [...connected, ['frame', { type: 'disconnect', reason: 'server_restart', reconnect: true }], ['tick', 500]],
      state: 'connecting',
      states: ['connecting', 'connected', 'reconnecting', 'connecting'],
      sockets: 2,
      calls: { disconnect: 0, reconnect: 1 },
    },
    {
      name: 'disconnect frame with reconnect false stops for good',
      steps: [...connected, ['frame', { type: 'disconnect', reason: 'unauthorized', reconnect: false }], ['tick', 120000]],
      state: 'disconnected',
      states: ['connecting', 'connected', 'disconnected'],
      sockets: 1,
      calls: { disconnect: 1, reconnect: 0 },
    },
    {
      name: 'after a final disconnect the same token does nothing',
      steps: [...connected, ['frame', { type: 'disconnect', reconnect: false }], ['updateToken', 'tok']],
      state: 'disconnected',
      states: ['connecting', 'connected', 'disconnected'],
      sockets: 1,
    },
    {
      name: 'after a final disconnect a new token reconnects at once, without reconnect listeners',
      steps: [...connected, ['frame', { type: 'disconnect', reconnect: false }], ['updateToken', 'fresh'], ['open'], ['frame', WELCOME]],
      state: 'connected',
      states: ['connecting', 'connected', 'disconnected', 'connecting', 'connected'],
      sockets: 2,
      calls: { reconnect: 0, reestablished: 1 },
    },
    {
      name: 'a new token while connected changes nothing',
      steps: [...connected, ['updateToken', 'fresh']],
      state: 'connected',
      states: ['connecting', 'connected'],
      sockets: 1,
    },
    {
      name: 'disconnect() calls no listener but the state listeners and never reconnects',
      steps: [...connected, ['disconnect'], ['tick', 120000]],
      state: 'disconnected',
      states: ['connecting', 'connected', 'disconnected'],
      sockets: 1,
      calls: { disconnect: 0, reconnect: 0 },
    },
    {
      name: 'disconnect() during a pending reconnection cancels it',
      steps: [...connected, ['serverClose'], ['disconnect'], ['tick', 60000]],
      state: 'disconnected',
      states: ['connecting', 'connected', 'reconnecting', 'disconnected'],
      sockets: 1,
      calls: { reconnect: 0 },
    },
  ];

  it.each(cases)('$name', ({ steps, state, states, sockets, calls }) => {
    const t = setup();
    t.run(steps);
    expect(t.transport.getState()).toBe(state);
    expect(t.states).toEqual(states);
    expect(t.factory.sockets).toHaveLength(sockets);
    if (calls) expect(t.calls).toMatchObject(calls);
  });

  it('tears the old socket down before a new one and its late close is ignored', () => {
    const t = setup();
    t.run([...connected, ['connect', 'ws://other/cable', 'tok']]);
    const first = t.factory.sockets[0];
    expect(first.closedByClient).toBe(true);
    expect(first.onclose).toBeNull();
    expect(t.calls.disconnect).toBe(0);
    expect(t.transport.getState()).toBe('connecting');
  });

  it('grows the delay across failed attempts and resets it after a handshake', () => {
    const t = setup(0);
    t.run([...connected, ['serverClose']]);
    const waits: number[] = [];
    for (let attempt = 0; attempt < 3; attempt += 1) {
      const before = t.factory.sockets.length;
      let waited = 0;
      while (t.factory.sockets.length === before) {
        vi.advanceTimersByTime(1);
        waited += 1;
      }
      waits.push(waited);
      t.factory.last().serverClose();
    }
    expect(waits).toEqual([500, 750, 1125]);
    vi.advanceTimersByTime(1688);
    t.run([['open'], ['frame', WELCOME]]);
    expect(t.transport.reconnectAttempts).toBe(0);
  });
});

describe('reconnectDelay', () => {
  it.each([
    [0, 0, 500],
    [0, 1, 1000],
    [1, 0, 750],
    [1, 1, 1500],
    [2, 0, 1125],
    [2, 1, 2250],
    [4, 1, 5000],
    [8, 1, 5000],
    [9, 0, 2500],
    [40, 0.5, 3750],
  ])('attempts %i, random %f → %i ms', (attempts, random, delay) => {
    expect(reconnectDelay(attempts, () => random)).toBe(delay);
  });
});

describe('identifiers, URLs and frames', () => {
  it('builds identifiers byte for byte', () => {
    expect(subscriptionIdentifier('Velnix::PresenceChannel')).toBe('{"channel":"Velnix::PresenceChannel"}');
    expect(subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: 'ab-12' })).toBe(
      '{"channel":"Velnix::ChannelStreamChannel","channel_id":"ab-12"}',
    );
    expect(subscriptionIdentifier('$pubsub', { signed_stream_name: 'x"y' })).toBe(
      '{"channel":"$pubsub","signed_stream_name":"x\\"y"}',
    );
  });

  it.each([
    ['ws://h/cable', 'abc', 'ws://h/cable?token=abc'],
    ['wss://h/cable?v=1', 'abc', 'wss://h/cable?v=1&token=abc'],
    ['ws://h/cable', '', 'ws://h/cable?token='],
    ['ws://h/cable', 'a+b/c=', 'ws://h/cable?token=a+b/c='],
  ])('socket URL of %s with %j', (url, token, expected) => {
    expect(socketUrl(url, token)).toBe(expected);
  });

  it('redacts the token for log lines', () => {
    expect(redactToken('ws://h/cable?v=1&token=secret.jwt&x=2')).toBe('ws://h/cable?v=1&token=<redacted>&x=2');
    expect(redactToken('ws://h/cable?token=s')).not.toContain('=s');
  });

  it('writes no log line holding the token, even with the debug log on', () => {
    const lines: string[] = [];
    for (const level of ['debug', 'info', 'log', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void lines.push(args.map(String).join(' ')));
    }
    RealtimeTransport.debug = true;
    try {
      const t = setup();
      t.run([['connect', 'ws://h/cable', 'TOPSECRET'], ['open'], ['frame', WELCOME]]);
      const socket = t.factory.last();
      socket.onerror?.({ type: 'error', message: `connection to ${socket.url} failed`, target: socket });
      t.run([['serverClose'], ['tick', 600]]);
      const throwing = new RealtimeTransport({
        createSocket: (url) => {
          throw new SyntaxError(`The URL '${url}' is invalid`);
        },
      });
      throwing.connect('wss://h/cable', 'TOPSECRET');
      throwing.disconnect();
    } finally {
      RealtimeTransport.debug = false;
    }
    expect(lines.length).toBeGreaterThan(0);
    expect(lines.join('\n')).not.toContain('TOPSECRET');
  });

  it('sends the socket URL with the token and perform frames with keys in order', () => {
    const t = setup();
    const sub = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'c1' });
    t.run([['connect', 'ws://h/cable', 'tk'], ['open'], ['frame', WELCOME]]);
    expect(t.factory.last().url).toBe('ws://h/cable?token=tk');
    sub.perform('typing');
    sub.perform('update_custom_status', { emoji: null, text: null });
    const sent = t.factory.last().sent;
    expect(sent.slice(-2)).toEqual([
      '{"command":"message","identifier":"{\\"channel\\":\\"Velnix::ChannelStreamChannel\\",\\"channel_id\\":\\"c1\\"}","data":"{\\"action\\":\\"typing\\"}"}',
      '{"command":"message","identifier":"{\\"channel\\":\\"Velnix::ChannelStreamChannel\\",\\"channel_id\\":\\"c1\\"}","data":"{\\"action\\":\\"update_custom_status\\",\\"emoji\\":null,\\"text\\":null}"}',
    ]);
  });
});

describe('subscriptions', () => {
  const A = subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: 'a' });
  const P = subscriptionIdentifier('Velnix::PresenceChannel');
  const commands = (sent: string[]) => sent.map((s) => JSON.parse(s) as { command: string; identifier: string });

  it('announces a subscription made before connect twice: registry, then pending list', () => {
    const t = setup();
    t.transport.subscribe('Velnix::PresenceChannel');
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    t.run([['connect'], ['open']]);
    expect(commands(t.factory.last().sent)).toEqual([
      { command: 'subscribe', identifier: P },
      { command: 'subscribe', identifier: A },
      { command: 'subscribe', identifier: P },
      { command: 'subscribe', identifier: A },
    ]);
    expect(t.transport.pendingCommands).toEqual([]);
  });

  it('re-announces every subscription on a new socket, in registry order', () => {
    const t = setup();
    t.run(connected);
    t.transport.subscribe('Velnix::PresenceChannel');
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    t.run([['serverClose'], ['tick', 500], ['open']]);
    expect(commands(t.factory.last().sent)).toEqual([
      { command: 'subscribe', identifier: P },
      { command: 'subscribe', identifier: A },
    ]);
  });

  it('shares one server subscription between two handles', () => {
    const t = setup();
    t.run(connected);
    const one = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    const two = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    const got: string[] = [];
    one.onReceived((m) => got.push(`one:${String((m as { n: number }).n)}`));
    two.onReceived((m) => got.push(`two:${String((m as { n: number }).n)}`));
    t.run([['frame', { identifier: A, message: { n: 1 } }]]);
    one.unsubscribe();
    one.unsubscribe();
    t.run([['frame', { identifier: A, message: { n: 2 } }]]);
    two.unsubscribe();
    t.run([['frame', { identifier: A, message: { n: 3 } }]]);
    expect(got).toEqual(['one:1', 'two:1', 'two:2']);
    expect(commands(t.factory.last().sent).map((f) => f.command)).toEqual(['subscribe', 'subscribe', 'unsubscribe']);
    expect(t.transport.subscriptions.has(A)).toBe(false);
  });

  it('a rejected identifier loses the callbacks of every handle and is not re-announced', () => {
    const t = setup();
    t.run(connected);
    const one = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    const two = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    const got: unknown[] = [];
    one.onReceived((m) => got.push(m));
    two.onReceived((m) => got.push(m));
    t.run([['frame', { identifier: A, type: 'reject_subscription' }], ['frame', { identifier: A, message: { n: 1 } }]]);
    expect(got).toEqual([]);
    t.run([['serverClose'], ['tick', 500], ['open']]);
    expect(t.factory.last().sent).toEqual([]);
  });

  it('delivers data to handlers then to message listeners, and ignores empty messages', () => {
    const t = setup();
    t.run(connected);
    const order: string[] = [];
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' }).onReceived(() => order.push('handler'));
    const listener = () => order.push('listener');
    t.transport.onMessage(listener);
    t.run([
      ['frame', { identifier: A, message: { type: 'x' } }],
      ['frame', { identifier: A, message: '' }],
      ['frame', { identifier: A, message: null }],
      ['frame', { identifier: '', message: { type: 'x' } }],
      ['frame', { identifier: A, type: 'confirm_subscription' }],
      ['frame', [1, 2]],
    ]);
    t.transport.offMessage(listener);
    t.run([['frame', { identifier: A, message: { type: 'y' } }]]);
    expect(order).toEqual(['handler', 'listener', 'handler']);
  });

  it('a throwing handler does not keep the others from their message', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const t = setup();
    t.run(connected);
    const sub = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    const got: unknown[] = [];
    sub.onReceived(() => {
      throw new Error('view bug');
    });
    sub.onReceived((m) => got.push(m));
    t.run([['frame', { identifier: A, message: { n: 1 } }]]);
    expect(got).toEqual([{ n: 1 }]);
    expect(t.transport.getState()).toBe('connected');
  });

  it('perform while reconnecting sends nothing and queues nothing', () => {
    const t = setup();
    t.run(connected);
    const sub = t.transport.subscribe('Velnix::PresenceChannel');
    t.run([['serverClose']]);
    sub.perform('heartbeat');
    expect(t.transport.pendingCommands).toEqual([]);
    t.run([['tick', 500], ['open']]);
    expect(commands(t.factory.last().sent).map((f) => f.command)).toEqual(['subscribe']);
  });

  it('a final server disconnect drops queued subscribes; the registry still re-announces', () => {
    const t = setup();
    t.run(connected);
    t.run([['frame', { type: 'disconnect', reconnect: false }]]);
    t.transport.subscribe('Velnix::PresenceChannel');
    expect(t.transport.pendingCommands).toHaveLength(1);
    t.transport.disconnect();
    expect(t.transport.pendingCommands).toEqual([]);
    t.run([['connect'], ['open']]);
    expect(commands(t.factory.last().sent)).toEqual([{ command: 'subscribe', identifier: P }]);
  });
});

describe('releasing while offline', () => {
  const A = subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: 'a' });
  const B = subscriptionIdentifier('Velnix::ChannelStreamChannel', { channel_id: 'b' });
  const announced = (sent: string[]) => sent.map((s) => (JSON.parse(s) as { identifier: string }).identifier);

  it('a subscription released before the socket opens is never announced', () => {
    const t = setup();
    t.run([...connected, ['serverClose']]);
    const a = t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'b' });
    a.unsubscribe();
    t.run([['tick', 500], ['open']]);
    expect(announced(t.factory.last().sent)).toEqual([B, B]);
  });

  it('releasing one of two offline handles keeps the identifier announced', () => {
    const t = setup();
    t.run([...connected, ['serverClose']]);
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' });
    t.transport.subscribe('Velnix::ChannelStreamChannel', { channel_id: 'a' }).unsubscribe();
    t.run([['tick', 500], ['open']]);
    expect(announced(t.factory.last().sent)).toContain(A);
  });
});

describe('token refusal', () => {
  const REFUSED = { type: 'disconnect', reason: 'unauthorized', reconnect: false };

  it('a token that arrived while the refused socket was opening is used at once', () => {
    const t = setup();
    const refused: number[] = [];
    t.transport.onRefused(() => refused.push(1));
    t.run([['connect'], ['open'], ['updateToken', 'fresh'], ['frame', REFUSED]]);
    expect(t.factory.sockets.map((s) => s.url)).toEqual(['ws://host/cable?token=tok', 'ws://host/cable?token=fresh']);
    expect(t.transport.getState()).toBe('connecting');
    expect(t.transport.waitsForToken()).toBe(false);
    expect(refused).toEqual([]);
    // A refusal of the fresh token, too, waits for another one.
    t.run([['frame', REFUSED], ['updateToken', 'fresh']]);
    expect(t.factory.sockets).toHaveLength(2);
    expect(refused).toEqual([1]);
    t.run([['updateToken', 'newer']]);
    expect(t.factory.last().url).toBe('ws://host/cable?token=newer');
  });

  it('tells the refusal listeners once it waits for a new token', () => {
    const t = setup();
    const seen: boolean[] = [];
    t.transport.onRefused(() => seen.push(t.transport.waitsForToken()));
    t.run([...connected, ['frame', REFUSED]]);
    expect(seen).toEqual([true]);
    t.run([['disconnect']]);
    expect(t.transport.waitsForToken()).toBe(false);
  });
});

describe('nudge', () => {
  const cases: { name: string; steps: Step[]; within?: number; opened: boolean }[] = [
    { name: 'a live connection is left alone', steps: [...connected, ['tick', 2000]], opened: false },
    { name: 'a connection silent past the window is replaced', steps: [...connected, ['tick', 4000]], within: 3500, opened: true },
    { name: 'a pending reconnection happens now', steps: [...connected, ['serverClose']], opened: true },
    { name: 'a socket that has been connecting too long is replaced', steps: [['connect'], ['tick', 4000]], within: 3500, opened: true },
    { name: 'a fresh connecting socket is left alone', steps: [['connect'], ['tick', 1000]], opened: false },
    { name: 'waiting for a new token: nothing', steps: [...connected, ['frame', { type: 'disconnect', reconnect: false }]], opened: false },
    { name: 'after disconnect(): nothing', steps: [...connected, ['disconnect']], opened: false },
    { name: 'never connected: nothing', steps: [], opened: false },
  ];

  it.each(cases)('$name', ({ steps, within, opened }) => {
    const t = setup();
    t.run(steps);
    const before = t.factory.sockets.length;
    expect(t.transport.nudge(within)).toBe(opened);
    expect(t.factory.sockets.length - before).toBe(opened ? 1 : 0);
  });

  it('resets the backoff: the next failure waits the shortest delay again', () => {
    const t = setup(0);
    t.run([...connected, ['serverClose'], ['tick', 500], ['serverClose'], ['tick', 750], ['serverClose']]);
    expect(t.transport.reconnectAttempts).toBe(2);
    t.transport.nudge();
    expect(t.transport.getState()).toBe('connecting');
    expect(t.calls.reconnect).toBe(3);
    t.run([['serverClose'], ['tick', 499]]);
    const sockets = t.factory.sockets.length;
    t.run([['tick', 1]]);
    expect(t.factory.sockets.length).toBe(sockets + 1);
  });
});
