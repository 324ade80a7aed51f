// Shared by the dev instance's tests over the real wire: the instance started on a free
// port with demo data, REST calls, a PKCE sign-in through the consent page, and
// subscriptions with the official Action Cable client. The run fails (and stops the
// instance) after `timeoutMs`.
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

export async function startWire(binary, { secret, timeoutMs }) {
  const server = spawn(binary, ['--port', '0', '--seed', 'demo', '--admin-secret', secret], { stdio: ['ignore', 'pipe', 'inherit'] });
  const fail = (err) => {
    console.error(err);
    server.kill();
    process.exit(1);
  };
  const timeout = setTimeout(() => fail(new Error('timed out')), timeoutMs);
  const done = () => {
    clearTimeout(timeout);
    server.kill();
  };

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
    if (admin) headers['X-Admin-Secret'] = secret;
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

  /** Subscribes `session` with `params`; resolves once connected, collecting what it receives. */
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

  return { base, call, signIn, subscribe, fail, done };
}
