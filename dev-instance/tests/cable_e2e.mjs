// End to end through the real wire: a user signs in with PKCE, subscribes with the official
// Action Cable client, and sees REST mutations arrive live with the very events that the
// events endpoint replays; a message meant for another user never reaches them.
// Usage: node cable_e2e.mjs PATH_TO_velnix-dev-instance
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'package.json'));
globalThis.WebSocket = require('ws');
globalThis.addEventListener = () => {};
globalThis.removeEventListener = () => {};
const ActionCable = require('@rails/actioncable');
ActionCable.adapters.WebSocket = globalThis.WebSocket;
ActionCable.adapters.logger = { log: () => {} };

const SECRET = 'e2e-secret';
const server = spawn(process.argv[2], ['--port', '0', '--seed', 'demo', '--admin-secret', SECRET], { stdio: ['ignore', 'pipe', 'inherit'] });
const timeout = setTimeout(() => fail(new Error('timed out')), 30000);
function fail(err) {
  console.error(err);
  server.kill();
  process.exit(1);
}

const base = await new Promise((resolve, reject) => {
  let buf = '';
  server.stdout.on('data', (d) => {
    buf += d;
    const m = buf.match(/^velnix-dev-instance listening on (http:\/\/127\.0\.0\.1:\d+)\n/);
    if (m) resolve(m[1]);
  });
  server.on('exit', (code) => reject(new Error('server exited ' + code)));
}).catch(fail);

async function call(method, p, { token, body, admin } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (admin) headers['X-Admin-Secret'] = SECRET;
  const res = await fetch(base + p, { method, headers, body: body ? JSON.stringify(body) : undefined, redirect: 'manual' });
  const text = await res.text();
  const json = (res.headers.get('content-type') ?? '').startsWith('application/json') && text ? JSON.parse(text) : null;
  return { status: res.status, headers: res.headers, json, text };
}

const b64url = (buf) => buf.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
async function signIn(username) {
  const users = (await call('GET', '/admin/users', { admin: true })).json.users;
  const user = users.find((u) => u.username === username);
  const verifier = b64url(crypto.randomBytes(32));
  const challenge = b64url(crypto.createHash('sha256').update(verifier).digest());
  const redirect = 'http://127.0.0.1:40000/callback';
  const query = new URLSearchParams({ client_id: 'velnix-desktop', redirect_uri: redirect, response_type: 'code', scope: 'read write',
    code_challenge: challenge, code_challenge_method: 'S256', state: 's' }).toString();
  const page = await call('GET', `/oauth/authorize?${query}`);
  const nonce = page.text.match(/name="nonce" value="([^"]+)"/)[1];
  const form = new URLSearchParams({ nonce, user_id: user.id, decision: 'approve' }).toString() + '&' + query;
  const approved = await fetch(base + '/oauth/authorize', { method: 'POST', redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: form });
  const code = new URL(approved.headers.get('location')).searchParams.get('code');
  const token = await call('POST', '/oauth/token', { body: { grant_type: 'authorization_code', code, client_id: 'velnix-desktop',
    redirect_uri: redirect, code_verifier: verifier } });
  assert.equal(token.status, 200);
  return { id: user.id, token: token.json.access_token };
}

function subscribe(session, channelId) {
  const consumer = ActionCable.createConsumer(`${base.replace('http', 'ws')}/cable?token=${session.token}`);
  const received = [];
  return new Promise((resolve) => {
    const sub = consumer.subscriptions.create({ channel: 'Velnix::ChannelStreamChannel', channel_id: channelId }, {
      connected: () => resolve({ consumer, sub, received }),
      received: (data) => received.push(data),
    });
  });
}

async function until(predicate, what) {
  for (let i = 0; i < 100; i++) {
    if (predicate()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('never saw ' + what);
}

try {
  const camille = await signIn('camille');
  const julien = await signIn('julien');
  const created = await call('POST', '/velnix/api/v1/channels', { token: camille.token,
    body: { name: 'e2e', channel_type: 'private', member_ids: [julien.id] } });
  const channelId = created.json.id;
  const snap = await call('GET', `/velnix/api/v1/channels/${channelId}`, { token: julien.token });
  const startSeq = snap.json.eventsSeq;

  const live = await subscribe(julien, channelId);
  const watcher = await subscribe(camille, channelId);

  const sent = await call('POST', `/velnix/api/v1/channels/${channelId}/messages`, { token: camille.token,
    body: { content: 'Bonjour @[Julien Bernard](' + julien.id + ')', client_id: 'e2e-1' } });
  assert.equal(sent.status, 201);
  await call('POST', `/velnix/api/v1/channels/${channelId}/messages/${sent.json.id}/reactions`, { token: julien.token, body: { emoji: '🎉' } });
  const secret = await call('POST', '/admin/messages', { admin: true,
    body: { channel_id: channelId, user_id: camille.id, content: 'pour moi seule', visible_to: camille.id } });
  assert.equal(secret.status, 201);
  await call('DELETE', `/velnix/api/v1/channels/${channelId}/messages/${sent.json.id}`, { token: camille.token });

  await until(() => live.received.some((e) => e.type === 'message_deleted'), 'message_deleted');
  await until(() => watcher.received.some((e) => e.type === 'message_deleted'), 'message_deleted (watcher)');
  assert.deepEqual(live.received.map((e) => e.type), ['new_message', 'reaction_added', 'message_deleted']);
  assert.deepEqual(watcher.received.map((e) => e.type), ['new_message', 'reaction_added', 'new_message', 'message_deleted']);
  assert.equal(live.received[0].message.clientId, 'e2e-1');
  assert.equal(live.received[0].seq, startSeq + 1);
  assert.ok(!live.received.some((e) => e.message && e.message.id === secret.json.id), 'visible_to leaked');

  const replay = await call('GET', `/velnix/api/v1/channels/${channelId}/events?since_seq=${startSeq}`, { token: julien.token });
  assert.equal(replay.status, 200);
  assert.deepEqual(replay.json.events, live.received, 'replayed events differ from live events');

  live.consumer.disconnect();
  watcher.consumer.disconnect();
  console.log('cable e2e: ok');
  clearTimeout(timeout);
  server.kill();
  process.exit(0);
} catch (err) {
  fail(err);
}
