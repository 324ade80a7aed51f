// Fan-out delay of the real-time hub: N WebSocket clients on loopback subscribed to one
// channel stream; the delay from publishing an event to its arrival at each subscriber.
//
// Usage: node fanout_bench.mjs <velnix-dev-realtime-testserver> [clients=1000] [events=50]
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import readline from 'node:readline';

const require = createRequire(import.meta.url);
const WebSocket = require('ws');

const [serverPath, clientsArg, eventsArg] = process.argv.slice(2);
if (!serverPath) {
  console.error('usage: node fanout_bench.mjs <testserver> [clients] [events]');
  process.exit(2);
}
const clientCount = Number(clientsArg ?? 1000);
const eventCount = Number(eventsArg ?? 50);
const identifier = JSON.stringify({ channel: 'Velnix::ChannelStreamChannel', channel_id: 'open-bench' });
const nowMs = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = spawn(serverPath, ['--open'], { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: server.stdout });
const waiters = [];
const port = await new Promise((resolve) => {
  lines.on('line', (line) => {
    if (line.startsWith('PORT ')) resolve(Number(line.slice(5)));
    else waiters.shift()?.(line);
  });
});
const command = (line) => new Promise((resolve) => { waiters.push(resolve); server.stdin.write(line + '\n'); });
const serverRssKiB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${server.pid}/status`, 'utf8'))[1]);

const delays = [];
const arrivals = new Map();  // seq -> number of subscribers reached
let confirmed = 0;

function open(i) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/cable?token=token-user${i}`, ['actioncable-v1-json']);
    ws.on('error', reject);
    ws.on('message', (raw) => {
      const frame = JSON.parse(raw.toString());
      if (frame.type === 'welcome') {
        ws.send(JSON.stringify({ command: 'subscribe', identifier }));
      } else if (frame.type === 'confirm_subscription') {
        confirmed++;
        resolve(ws);
      } else if (frame.message?.sentAt) {
        delays.push(nowMs() - frame.message.sentAt);
        arrivals.set(frame.message.seq, (arrivals.get(frame.message.seq) ?? 0) + 1);
      }
    });
  });
}

const connectStart = nowMs();
const sockets = [];
for (let i = 0; i < clientCount; i += 100) {
  const batch = [];
  for (let j = i; j < Math.min(i + 100, clientCount); j++) batch.push(open(j));
  sockets.push(...(await Promise.all(batch)));
}
const connectMs = nowMs() - connectStart;

for (let seq = 1; seq <= eventCount; seq++) {
  const event = { type: 'new_message', seq, sentAt: nowMs(), message: { id: `m${seq}`, content: 'x'.repeat(200) } };
  await command(`publish open-bench ${JSON.stringify(event)}`);
  await sleep(100);
}
await sleep(1000);

const sorted = delays.slice().sort((a, b) => a - b);
const pct = (p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const complete = [...arrivals.values()].filter((n) => n === clientCount).length;
console.log(`clients: ${clientCount} (subscribed ${confirmed}), connect+subscribe: ${connectMs.toFixed(0)} ms`);
console.log(`events: ${eventCount}, deliveries: ${delays.length} of ${clientCount * eventCount}, events reaching everyone: ${complete}`);
console.log(`publish -> arrival delay: p50 ${pct(50).toFixed(2)} ms, p99 ${pct(99).toFixed(2)} ms, max ${sorted.at(-1).toFixed(2)} ms`);
console.log(`server RSS: ${(serverRssKiB() / 1024).toFixed(1)} MiB`);

for (const ws of sockets) ws.terminate();
await command('quit');
server.stdin.end();
