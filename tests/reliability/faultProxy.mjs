// A fault-injecting TCP proxy on 127.0.0.1 in front of the dev instance. It carries every
// byte of the application's traffic (REST, CORS preflights, the WebSocket upgrade and its
// frames) and, on demand, drops every connection, stalls the open ones, refuses new ones
// for a while, or forwards a message POST and cuts the client's connection instead of
// answering it. It stops by itself after `lifetimeMs` and refuses past `maxConnections`.
import { appendFileSync } from 'node:fs';
import net from 'node:net';

// With RELIABILITY_TRACE=<file>, every request line, answer status, WebSocket frame and
// fault is written there with its time: what to read when a run converges late.
const TRACE = process.env.RELIABILITY_TRACE;
const trace = TRACE ? (line) => appendFileSync(TRACE, `${new Date().toISOString().slice(11, 23)} ${line}\n`) : () => {};
const REQUEST_LINE = /^(GET|POST|PUT|PATCH|DELETE|OPTIONS|HEAD) (\S+)/;

/** A short description of the server's text frames in a chunk (unmasked, as servers send). */
function describeServerFrames(chunk) {
  const found = [];
  for (let at = 0; at + 2 <= chunk.length; ) {
    let length = chunk[at + 1] & 0x7f;
    let header = 2;
    if (length === 126) {
      if (at + 4 > chunk.length) break;
      length = chunk.readUInt16BE(at + 2);
      header = 4;
    } else if (length === 127) {
      if (at + 10 > chunk.length) break;
      length = Number(chunk.readBigUInt64BE(at + 2));
      header = 10;
    }
    const body = chunk.subarray(at + header, Math.min(chunk.length, at + header + length)).toString('utf8');
    const type = /"type":"([^"]+)"/.exec(body)?.[1];
    const seq = /"seq":(\d+)/.exec(body)?.[1];
    found.push(type ? `${type}${seq ? `#${seq}` : ''}` : `op${chunk[at] & 0x0f}:${length}`);
    at += header + length;
  }
  return found.join(' ');
}

// A message POST at the start of a request ("…/channels/ID/messages", no sub-resource).
const MESSAGE_POST = /^POST \/velnix\/api\/v1\/channels\/[0-9a-f-]+\/messages(\?[^ ]*)? HTTP\//;

export function isMessagePost(chunk) {
  return MESSAGE_POST.test(chunk.subarray(0, 200).toString('latin1'));
}

/** The texts of message send bodies (JSON with a client_id) in a chunk. */
export function sendTexts(chunk) {
  const text = chunk.toString('utf8');
  if (!text.includes('"client_id"')) return [];
  const found = [];
  for (const match of text.matchAll(/\{"content":"((?:[^"\\]|\\.)*)"[^}]*"client_id"/g)) {
    try {
      found.push(JSON.parse(`"${match[1]}"`));
    } catch {
      // Cut in the middle: not counted.
    }
  }
  return found;
}

/**
 * Starts the proxy on `port` (0: any free port) forwarding to `target` ("http://127.0.0.1:N").
 * Answers { url, port, drop(), stall(ms), refuse(ms), loseNextSendAnswer(), clear(), counts, close() }.
 */
export async function startFaultProxy({ target, port = 0, lifetimeMs = 600_000, maxConnections = 20_000 }) {
  const upstream = new URL(target);
  if (upstream.hostname !== '127.0.0.1') throw new Error(`the proxy only forwards to 127.0.0.1, not ${upstream.hostname}`);
  const links = new Set();
  const counts = { accepted: 0, refused: 0, dropped: 0, stalled: 0, answersLost: 0, overLimit: 0, tokenRequests: 0 };
  // Texts of the message sends that went through (bodies with a client_id), and how often.
  const sentTexts = new Map();
  let refuseUntil = 0;
  let answersToLose = 0;
  const timers = new Set();
  const later = (ms, fn) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      fn();
    }, ms);
    timers.add(timer);
  };

  // One client connection and its upstream twin. While stalled, bytes wait in both
  // directions; they flow again (in order) when the stall ends.
  function link(client) {
    const server = net.connect(Number(upstream.port), '127.0.0.1');
    const entry = { client, server, stalled: false, held: [], loseAnswer: false, id: counts.accepted, socket: false };
    links.add(entry);
    const close = () => {
      if (!links.delete(entry)) return;
      trace(`c${entry.id} closed`);
      client.destroy();
      server.destroy();
    };
    const pass = (to, chunk) => {
      if (entry.stalled) entry.held.push([to, chunk]);
      else to.write(chunk);
    };
    client.on('data', (chunk) => {
      // Token requests (sign-in and refreshes) are counted: they show an expiry was cured.
      if (chunk.subarray(0, 17).toString('latin1') === 'POST /oauth/token') counts.tokenRequests += 1;
      if (!entry.socket) {
        const request = REQUEST_LINE.exec(chunk.subarray(0, 300).toString('latin1'));
        if (request) trace(`c${entry.id} -> ${request[1]} ${request[2].replace(/token=[^&]+/, 'token=…')}${entry.stalled ? ' (stalled)' : ''}`);
      } else trace(`c${entry.id} -> frame ${chunk.length} B${entry.stalled ? ' (stalled)' : ''}`);
      for (const text of sendTexts(chunk)) sentTexts.set(text, (sentTexts.get(text) ?? 0) + 1);
      if (answersToLose > 0 && isMessagePost(chunk)) {
        answersToLose -= 1;
        entry.loseAnswer = true;
      }
      pass(server, chunk);
    });
    server.on('data', (chunk) => {
      if (TRACE) {
        if (entry.socket) trace(`c${entry.id} <- ${describeServerFrames(chunk)}${entry.stalled ? ' (stalled)' : ''}`);
        else {
          const status = /^HTTP\/1\.1 (\d+)/.exec(chunk.subarray(0, 20).toString('latin1'))?.[1];
          if (status) trace(`c${entry.id} <- ${status}${entry.stalled ? ' (stalled)' : ''}`);
          if (status === '101') entry.socket = true;
        }
      }
      if (entry.loseAnswer) {
        // The instance has stored the message and answered: the client never hears it.
        counts.answersLost += 1;
        close();
        return;
      }
      pass(client, chunk);
    });
    for (const socket of [client, server]) {
      socket.on('error', close);
      socket.on('close', close);
    }
    entry.release = () => {
      entry.stalled = false;
      trace(`c${entry.id} released`);
      for (const [to, chunk] of entry.held.splice(0)) to.write(chunk);
    };
  }

  const listener = net.createServer((client) => {
    if (Date.now() < refuseUntil) {
      trace('refused a connection');
      counts.refused += 1;
      client.resetAndDestroy();
      return;
    }
    if (counts.accepted >= maxConnections) {
      counts.overLimit += 1;
      client.resetAndDestroy();
      return;
    }
    counts.accepted += 1;
    link(client);
  });
  await new Promise((resolve, reject) => {
    listener.once('error', reject);
    listener.listen(port, '127.0.0.1', resolve);
  });
  const bound = listener.address().port;

  const close = async () => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
    clearTimeout(lifetime);
    for (const entry of [...links]) {
      entry.client.destroy();
      entry.server.destroy();
    }
    links.clear();
    await new Promise((resolve) => listener.close(() => resolve()));
  };
  const lifetime = setTimeout(close, lifetimeMs);
  lifetime.unref();

  return {
    url: `http://127.0.0.1:${bound}`,
    port: bound,
    counts,
    /** Cuts every open connection (REST and WebSocket alike). Answers how many. */
    drop() {
      const open = [...links];
      trace(`DROP ${open.length}`);
      for (const entry of open) {
        entry.client.destroy();
        entry.server.destroy();
        links.delete(entry);
      }
      counts.dropped += open.length;
      return open.length;
    },
    /** Holds every byte of the connections open now for `ms`, then lets them flow again. */
    stall(ms) {
      const open = [...links].filter((entry) => !entry.stalled);
      for (const entry of open) entry.stalled = true;
      trace(`STALL ${ms} ms: ${open.map((entry) => `c${entry.id}`).join(' ')}`);
      counts.stalled += open.length;
      later(ms, () => open.forEach((entry) => entry.release()));
      return open.length;
    },
    /** Resets every new connection for `ms`. */
    refuse(ms) {
      refuseUntil = Math.max(refuseUntil, Date.now() + ms);
      trace(`REFUSE ${ms} ms`);
    },
    /** The next message POST reaches the instance; its answer never reaches the client. */
    loseNextSendAnswer() {
      answersToLose += 1;
    },
    /** True while some fault still holds: a stall, a refusal window, an armed lost answer. */
    busy() {
      return Date.now() < refuseUntil || [...links].some((entry) => entry.stalled);
    },
    pendingLostAnswers: () => answersToLose,
    /** Writes a line of the run's own (a fault of the instance, a user action) to the trace. */
    note: trace,
    /** How many times a send of this text went through the proxy towards the instance. */
    timesSent: (text) => sentTexts.get(text) ?? 0,
    /** Ends every fault still running: stalled bytes flow, refusals end, armed losses are disarmed. */
    clear() {
      trace('CLEAR');
      refuseUntil = 0;
      answersToLose = 0;
      for (const entry of links) if (entry.stalled) entry.release();
    },
    close,
  };
}
