// Over the real wire with the official Action Cable client: a channel, a direct conversation
// and a project created by one user appear live in another member's presence stream; the
// agent of a direct conversation is seen thinking, writing and answering; an approved
// project's tickets arrive as activity_update events until the project completes.
// Usage: node creation_live_e2e.mjs PATH_TO_velnix-dev-instance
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
const timeout = setTimeout(() => fail(new Error('timed out')), 45000);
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

function subscribe(session, params) {
  const consumer = ActionCable.createConsumer(`${base.replace('http', 'ws')}/cable?token=${session.token}`);
  const received = [];
  return new Promise((resolve) => {
    const sub = consumer.subscriptions.create(params, {
      connected: () => resolve({ consumer, sub, received }),
      received: (data) => received.push(data),
    });
  });
}

async function until(predicate, what, tries = 200) {
  for (let i = 0; i < tries; i++) {
    if (predicate()) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('never saw ' + what);
}

try {
  const camille = await signIn('camille');
  const julien = await signIn('julien');
  const users = (await call('GET', '/admin/users', { admin: true })).json.users;
  const orion = users.find((u) => u.username === 'orion').id;
  const presence = await subscribe(julien, { channel: 'Velnix::PresenceChannel' });
  const added = () => presence.received.filter((e) => e.type === 'channel_added').map((e) => e.channel);

  // A channel with Julien as a member, then a direct conversation with him.
  const created = await call('POST', '/velnix/api/v1/channels', { token: camille.token,
    body: { name: 'atelier-live', channel_type: 'private', member_ids: [julien.id] } });
  assert.equal(created.status, 201);
  await until(() => added().some((c) => c.id === created.json.id), 'the new channel in the other member\'s stream');
  const seen = added().find((c) => c.id === created.json.id);
  assert.equal(seen.name, 'atelier-live');
  assert.equal(seen.memberRole, 'member');
  const direct = await call('POST', '/velnix/api/v1/directs', { token: camille.token, body: { participant_ids: [julien.id] } });
  const again = await call('POST', '/velnix/api/v1/directs', { token: julien.token, body: { participant_ids: [camille.id] } });
  assert.equal(again.json.id, direct.json.id);
  const refused = await call('POST', '/velnix/api/v1/channels', { token: camille.token, body: { name: ' ', member_ids: [julien.id] } });
  assert.equal(refused.status, 422);
  assert.equal(refused.json.message, 'Le nom est requis');

  // The agent of a direct conversation thinks, writes and answers.
  const dm = await call('POST', '/velnix/api/v1/directs', { token: camille.token, body: { participant_ids: [orion] } });
  const dmStream = await subscribe(camille, { channel: 'Velnix::ChannelStreamChannel', channel_id: dm.json.id });
  await call('POST', `/velnix/api/v1/channels/${dm.json.id}/messages`, { token: camille.token, body: { content: 'Merci Orion' } });
  await until(() => dmStream.received.some((e) => e.type === 'agent_activity_end'), 'the end of the agent\'s activity');
  assert.deepEqual(dmStream.received.map((e) => e.type + (e.status ? ':' + e.status : '')),
    ['new_message', 'agent_activity:generating_response', 'agent_activity:streaming', 'new_message', 'agent_activity_end']);
  const answer = dmStream.received[3].message;
  assert.equal(answer.senderId, orion);
  assert.equal(answer.messageType, 'agent_response');
  assert.match(answer.content, /^Avec plaisir, Camille/);

  // A project with Julien: it appears for him; approved, it runs to its end live.
  assert.equal((await call('POST', '/admin/projects/pace?ms=60', { admin: true })).status, 200);
  const project = await call('POST', '/velnix/api/v1/project_channels', { token: camille.token,
    body: { name: 'Contrat de maintenance', description: 'Rédiger le contrat', agent_id: orion } });
  assert.equal(project.status, 201);
  const channelId = project.json.id;
  await call('POST', `/velnix/api/v1/channels/${channelId}/add_member`, { token: camille.token, body: { member_id: julien.id } });
  await until(() => added().some((c) => c.id === channelId), 'the project channel in the new member\'s stream');
  const active = await call('GET', `/velnix/api/v1/channels/${channelId}/active_project`, { token: julien.token });
  assert.equal(active.json.project.status, 'pending_approval');
  const stream = await subscribe(julien, { channel: 'Velnix::ChannelStreamChannel', channel_id: channelId });
  const approved = await call('POST', `/velnix/api/v1/channels/${channelId}/approve_project`, { token: julien.token,
    body: { project_id: active.json.project.id } });
  assert.equal(approved.status, 204);
  const updates = () => stream.received.filter((e) => e.type === 'activity_update').map((e) => e.activity);
  await until(() => updates().some((a) => a.projectStatus === 'completed'), 'the completed project', 400);
  const last = updates().at(-1);
  assert.equal(last.progress.done, last.progress.total);
  const statuses = new Set(updates().flatMap((a) => a.tickets.map((t) => t.status)));
  for (const s of ['in_progress', 'awaiting_human', 'blocked', 'failed', 'done']) assert.ok(statuses.has(s), 'no ticket ' + s);
  const history = await call('GET', `/velnix/api/v1/channels/${channelId}/projects`, { token: julien.token });
  assert.equal(history.json.activeProject, null);
  assert.equal(history.json.completedProjects[0].status, 'completed');

  for (const s of [presence, dmStream, stream]) s.consumer.disconnect();
  console.log('creation live e2e: ok');
  clearTimeout(timeout);
  server.kill();
  process.exit(0);
} catch (err) {
  fail(err);
}
