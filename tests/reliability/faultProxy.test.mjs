// The fault proxy against a small upstream: it forwards, and each fault does what it says.
//   node --test tests/reliability/faultProxy.test.mjs
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import net from 'node:net';
import { after, before, test } from 'node:test';
import { isMessagePost, sendTexts, startFaultProxy } from './faultProxy.mjs';

const MESSAGES = '/velnix/api/v1/channels/0a1b-2c/messages';
let upstream;
let received;

before(async () => {
  received = [];
  upstream = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      received.push(`${req.method} ${req.url} ${body}`);
      res.writeHead(200, { 'content-type': 'text/plain' }).end(`answer to ${req.method} ${req.url}`);
    });
  });
  await new Promise((r) => upstream.listen(0, '127.0.0.1', r));
});
after(() => upstream.close());

const target = () => `http://127.0.0.1:${upstream.address().port}`;

async function withProxy(body) {
  const proxy = await startFaultProxy({ target: target(), lifetimeMs: 20_000 });
  try {
    await body(proxy);
  } finally {
    await proxy.close();
  }
}

/** A raw connection through the proxy: what it receives, and whether it was cut. */
function rawClient(port) {
  const socket = net.connect(port, '127.0.0.1');
  const state = { text: '', closed: false, error: null, socket };
  socket.on('data', (d) => (state.text += d));
  socket.on('error', (e) => (state.error = e));
  socket.on('close', () => (state.closed = true));
  return new Promise((resolve) => socket.on('connect', () => resolve(state)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('recognises message POSTs only', () => {
  const cases = [
    [`POST ${MESSAGES} HTTP/1.1\r\n`, true],
    [`POST ${MESSAGES}?x=1 HTTP/1.1\r\n`, true],
    [`POST ${MESSAGES}/0a/reactions HTTP/1.1\r\n`, false],
    [`OPTIONS ${MESSAGES} HTTP/1.1\r\n`, false],
    [`GET ${MESSAGES} HTTP/1.1\r\n`, false],
    ['{"content":"POST /velnix"}', false],
  ];
  for (const [text, expected] of cases) assert.equal(isMessagePost(Buffer.from(text)), expected, text);
});

test('finds the texts of message sends', () => {
  const cases = [
    ['{"content":"envoi-u1-fin","client_id":"c1"}', ['envoi-u1-fin']],
    ['{"content":"dit \\"oui\\"","attachment_ids":[],"client_id":"c2"}', ['dit "oui"']],
    ['{"content":"modifié"}', []],
    ['POST /x HTTP/1.1\r\n\r\n{"content":"a","client_id":"c3"}', ['a']],
  ];
  for (const [text, expected] of cases) assert.deepEqual(sendTexts(Buffer.from(text)), expected, text);
});

test('counts the sends that went through', () =>
  withProxy(async (proxy) => {
    await fetch(`${proxy.url}${MESSAGES}`, { method: 'POST', body: JSON.stringify({ content: 'envoi-u7-fin', client_id: 'c' }) });
    assert.equal(proxy.timesSent('envoi-u7-fin'), 1);
    assert.equal(proxy.timesSent('jamais'), 0);
  }));

test('forwards requests and answers unchanged', () =>
  withProxy(async (proxy) => {
    const response = await fetch(`${proxy.url}/x?y=1`, { method: 'POST', body: 'hello' });
    assert.equal(await response.text(), 'answer to POST /x?y=1');
    assert.ok(received.includes('POST /x?y=1 hello'));
  }));

test('a dropped connection is cut at once, and new ones still pass', () =>
  withProxy(async (proxy) => {
    const client = await rawClient(proxy.port);
    await sleep(50);
    assert.equal(proxy.drop(), 1);
    await sleep(50);
    assert.ok(client.closed);
    assert.equal((await fetch(`${proxy.url}/after`)).status, 200);
  }));

test('a refusal resets new connections until it ends', () =>
  withProxy(async (proxy) => {
    proxy.refuse(300);
    await assert.rejects(fetch(`${proxy.url}/refused`));
    assert.equal(proxy.counts.refused, 1);
    await sleep(350);
    assert.equal((await fetch(`${proxy.url}/again`)).status, 200);
  }));

test('a stall holds the bytes of open connections, then delivers them in order', () =>
  withProxy(async (proxy) => {
    const client = await rawClient(proxy.port);
    await sleep(50);
    proxy.stall(400);
    client.socket.write('GET /one HTTP/1.1\r\nHost: x\r\n\r\n');
    await sleep(250);
    assert.equal(client.text, '');
    assert.ok(!received.some((r) => r.startsWith('GET /one')), 'the request must not reach the upstream during the stall');
    // New connections are not stalled.
    assert.equal((await fetch(`${proxy.url}/fresh`)).status, 200);
    await sleep(300);
    assert.match(client.text, /answer to GET \/one/);
    client.socket.destroy();
  }));

test('a lost answer: the message POST is stored upstream, the client is cut without an answer', () =>
  withProxy(async (proxy) => {
    proxy.loseNextSendAnswer();
    await fetch(`${proxy.url}/velnix/api/v1/channels/0a/other`, { method: 'POST', body: 'kept' });
    await assert.rejects(fetch(`${proxy.url}${MESSAGES}`, { method: 'POST', body: 'lost' }));
    assert.ok(received.includes(`POST ${MESSAGES} lost`));
    assert.equal(proxy.counts.answersLost, 1);
    // Only one answer is lost.
    assert.equal((await fetch(`${proxy.url}${MESSAGES}`, { method: 'POST', body: 'next' })).status, 200);
  }));

test('stops by itself after its lifetime', async () => {
  const proxy = await startFaultProxy({ target: target(), lifetimeMs: 200 });
  const client = await rawClient(proxy.port);
  await sleep(300);
  assert.ok(client.closed);
  await assert.rejects(fetch(`${proxy.url}/late`));
});

test('refuses to forward anywhere but the loopback address', async () => {
  await assert.rejects(startFaultProxy({ target: 'http://example.org:80' }), /only forwards to 127\.0\.0\.1/);
});
