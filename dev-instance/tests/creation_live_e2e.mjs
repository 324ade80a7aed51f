// Over the real wire with the official Action Cable client: a channel, a direct conversation
// and a project created by one user appear live in another member's presence stream; the
// agent of a direct conversation is seen thinking, writing and answering; an approved
// project's tickets arrive as activity_update events until the project completes.
// Usage: node creation_live_e2e.mjs PATH_TO_velnix-dev-instance
import assert from 'node:assert/strict';
import { startWire } from './wireClient.mjs';

const SECRET = 'e2e-secret';
const { call, signIn, subscribe: subscribeWith, fail, done } = await startWire(process.argv[2], { secret: SECRET, timeoutMs: 45000 });
const subscribe = subscribeWith;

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
  done();
  process.exit(0);
} catch (err) {
  fail(err);
}
