// Talks to the real-time test server with the official Action Cable client
// (@rails/actioncable) and checks that it understands every frame we send:
// connect, subscribe, data, rejection, refused token, typing, and a server restart.
//
// Usage: node actioncable_conformance.mjs <path to velnix-dev-realtime-testserver>
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import readline from 'node:readline';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
globalThis.WebSocket = require('ws');
// The client watches page visibility; node has no page.
globalThis.addEventListener = () => {};
globalThis.removeEventListener = () => {};
const ActionCable = require('@rails/actioncable');
ActionCable.adapters.WebSocket = globalThis.WebSocket;

const serverPath = process.argv[2];
if (!serverPath) {
  console.error('usage: node actioncable_conformance.mjs <testserver>');
  process.exit(2);
}

/** The test server as a child process, driven line by line. */
class TestServer {
  constructor(path) {
    this.child = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiters = [];
    this.port = new Promise((resolve, reject) => {
      this.child.on('exit', (code) => reject(new Error(`test server exited with ${code}`)));
      readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
        if (line.startsWith('PORT ')) resolve(Number(line.slice(5)));
        else this.waiters.shift()?.(line);
      });
    });
  }
  command(line) {
    return new Promise((resolve) => {
      this.waiters.push(resolve);
      this.child.stdin.write(line + '\n');
    });
  }
  async stop() {
    await this.command('quit');
    this.child.stdin.end();
  }
}

/** Resolves with the next value pushed to the queue, or fails after `ms`. */
class Inbox {
  constructor(name) {
    this.name = name;
    this.items = [];
    this.waiting = null;
  }
  push(item) {
    if (this.waiting) {
      const resolve = this.waiting;
      this.waiting = null;
      resolve(item);
    } else {
      this.items.push(item);
    }
  }
  next(ms = 5000) {
    if (this.items.length) return Promise.resolve(this.items.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting = null;
        reject(new Error(`${this.name}: nothing within ${ms} ms`));
      }, ms);
      this.waiting = (item) => {
        clearTimeout(timer);
        resolve(item);
      };
    });
  }
  async nothingWithin(ms) {
    await new Promise((r) => setTimeout(r, ms));
    assert.deepEqual(this.items, [], `${this.name}: unexpected ${JSON.stringify(this.items)}`);
  }
}

function subscribe(consumer, params, name) {
  const inbox = new Inbox(name);
  const subscription = consumer.subscriptions.create(params, {
    connected: (info) => inbox.push({ event: 'connected', ...info }),
    disconnected: (info) => inbox.push({ event: 'disconnected', ...info }),
    rejected: () => inbox.push({ event: 'rejected' }),
    received: (message) => inbox.push({ event: 'received', message }),
  });
  return { subscription, inbox };
}

const stream = (channelId) => ({ channel: 'Velnix::ChannelStreamChannel', channel_id: channelId });

async function main() {
  const server = new TestServer(serverPath);
  const port = await server.port;
  const url = (token) => `ws://127.0.0.1:${port}/cable?token=${token}`;
  const consumers = [];
  const consumer = (token) => {
    const c = ActionCable.createConsumer(url(token));
    consumers.push(c);
    return c;
  };

  try {
    const alice = consumer('token-alice');
    const bob = consumer('token-bob');

    // Subscribing to a member channel is confirmed, over the JSON subprotocol.
    const aliceGeneral = subscribe(alice, stream('general'), 'alice general');
    assert.deepEqual(await aliceGeneral.inbox.next(), { event: 'connected', reconnected: false });
    assert.equal(alice.connection.getProtocol(), 'actioncable-v1-json');
    const bobGeneral = subscribe(bob, stream('general'), 'bob general');
    assert.equal((await bobGeneral.inbox.next()).event, 'connected');

    // Channel events reach every subscriber as they were published.
    const event = { type: 'new_message', seq: 1, message: { id: 'm1', channelId: 'general', content: 'Bonjour' } };
    await server.command(`publish general ${JSON.stringify(event)}`);
    assert.deepEqual(await aliceGeneral.inbox.next(), { event: 'received', message: event });
    assert.deepEqual(await bobGeneral.inbox.next(), { event: 'received', message: event });

    // A channel the user does not belong to is rejected.
    const bobSecret = subscribe(bob, stream('secret'), 'bob secret');
    assert.deepEqual(await bobSecret.inbox.next(), { event: 'rejected' });

    // The presence channel opens with a snapshot and carries user events.
    const alicePresence = subscribe(alice, { channel: 'Velnix::PresenceChannel' }, 'alice presence');
    assert.equal((await alicePresence.inbox.next()).event, 'connected');
    const snapshot = await alicePresence.inbox.next();
    assert.deepEqual(snapshot.message, { type: 'presence_snapshot', users: [{ userId: 'bob', status: 'online' }] });
    const unread = { type: 'unread_update', channelId: 'general', count: 3 };
    await server.command(`user alice ${JSON.stringify(unread)}`);
    assert.deepEqual((await alicePresence.inbox.next()).message, unread);

    // Typing performed on a stream reaches the other member only.
    aliceGeneral.subscription.perform('typing');
    assert.deepEqual((await bobGeneral.inbox.next()).message, {
      type: 'typing', channelId: 'general', userId: 'alice', userName: 'Alice',
    });
    await aliceGeneral.inbox.nothingWithin(300);

    // After unsubscribing, nothing more arrives on that subscription.
    bobGeneral.subscription.unsubscribe();
    await server.command(`publish general ${JSON.stringify({ type: 'member_left', seq: 2 })}`);
    assert.equal((await aliceGeneral.inbox.next()).message.seq, 2);
    await bobGeneral.inbox.nothingWithin(300);

    // A refused token ends the connection for good: no reconnection is attempted.
    const intruder = consumer('nope');
    const intruderGeneral = subscribe(intruder, stream('general'), 'intruder');
    assert.deepEqual(await intruderGeneral.inbox.next(), { event: 'disconnected', willAttemptReconnect: false });
    assert.equal(intruder.connection.monitor.isRunning(), false);

    // A server restart makes the client reconnect and resubscribe on its own.
    await server.command('restart');
    assert.deepEqual(await aliceGeneral.inbox.next(), { event: 'disconnected', willAttemptReconnect: true });
    const back = await aliceGeneral.inbox.next(30000);
    assert.deepEqual(back, { event: 'connected', reconnected: true });
    await server.command(`publish general ${JSON.stringify({ type: 'member_joined', seq: 3 })}`);
    assert.deepEqual((await aliceGeneral.inbox.next()).message, { type: 'member_joined', seq: 3 });

    console.log('actioncable conformance: ok');
  } finally {
    for (const c of consumers) c.disconnect();
    await server.stop().catch(() => {});
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error('actioncable conformance: FAILED:', error);
    process.exit(1);
  },
);
