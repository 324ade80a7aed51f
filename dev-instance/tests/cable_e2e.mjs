// End to end through the real wire: a user signs in with PKCE, subscribes with the official
// Action Cable client, and sees REST mutations arrive live with the very events that the
// events endpoint replays; a message meant for another user never reaches them.
// Usage: node cable_e2e.mjs PATH_TO_velnix-dev-instance
import assert from 'node:assert/strict';
import { startWire } from './wireClient.mjs';

const SECRET = 'e2e-secret';
const { call, signIn, subscribe: subscribeWith, fail, done } = await startWire(process.argv[2], { secret: SECRET, timeoutMs: 30000 });
const subscribe = (session, channelId) => subscribeWith(session, { channel: 'Velnix::ChannelStreamChannel', channel_id: channelId });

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
  done();
  process.exit(0);
} catch (err) {
  fail(err);
}
