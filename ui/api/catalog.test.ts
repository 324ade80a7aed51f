import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApi, type Api } from './catalog';
import { createApiClient } from './client';
import { createSnippet, fetchMentionableChannels, fetchUserSettings, toSnakeCase, updateUserSettings } from './endpoints';
import { installFakeFetch, jsonResponse, type FetchCall } from './fakeFetch';

const BASE = 'https://velnix.example.org';
const C = '0b6f2a4e-1c3d-4e5f-8a9b-0c1d2e3f4a5b';
const M = '9f8e7d6c-5b4a-4321-8fed-cba987654321';
const V1 = '/velnix/api/v1';

function setup() {
  const fake = installFakeFetch(() => jsonResponse({}));
  const client = createApiClient({ baseUrl: BASE, getToken: () => 'tok' });
  return { ...fake, client, api: createApi(client, BASE) };
}

function sent(call: FetchCall) {
  const body = typeof call.body === 'string' ? JSON.parse(call.body) : call.body;
  return { method: call.method, path: call.url.slice(BASE.length), body };
}

afterEach(() => vi.unstubAllGlobals());

type Row = [string, (api: Api) => Promise<unknown>, string, string, unknown?];

const rows: Row[] = [
  // channels
  ['channels.list', (a) => a.channels.list(), 'GET', `${V1}/channels`],
  ['channels.show', (a) => a.channels.show(C), 'GET', `${V1}/channels/${C}`],
  [
    'channels.create with members',
    (a) => a.channels.create({ name: 'n', description: 'd', channelType: 'private', memberIds: ['a', 'b'] }),
    'POST',
    `${V1}/channels`,
    { name: 'n', description: 'd', channel_type: 'private', member_ids: ['a', 'b'] },
  ],
  [
    'channels.create without members',
    (a) => a.channels.create({ name: 'n', description: '', channelType: 'public' }),
    'POST',
    `${V1}/channels`,
    { name: 'n', description: '', channel_type: 'public' },
  ],
  [
    'channels.createProjectChannel',
    (a) => a.channels.createProjectChannel({ name: 'p', description: 'd', agentId: 'ag', projectTypeId: 'pt' }),
    'POST',
    `${V1}/project_channels`,
    { name: 'p', description: 'd', agent_id: 'ag', project_type_id: 'pt' },
  ],
  ['channels.update', (a) => a.channels.update(C, { topic: 't' }), 'PATCH', `${V1}/channels/${C}`, { topic: 't' }],
  ['channels.destroy', (a) => a.channels.destroy(C), 'DELETE', `${V1}/channels/${C}`],
  ['channels.join', (a) => a.channels.join(C), 'POST', `${V1}/channels/${C}/join`],
  ['channels.leave', (a) => a.channels.leave(C), 'DELETE', `${V1}/channels/${C}/leave`],
  ['channels.members', (a) => a.channels.members(C), 'GET', `${V1}/channels/${C}/members`],
  ['channels.markRead', (a) => a.channels.markRead(C, M), 'POST', `${V1}/channels/${C}/mark_read`, { message_id: M }],
  ['channels.messages bare', (a) => a.channels.messages(C), 'GET', `${V1}/channels/${C}/messages`],
  ['channels.messages zero limit', (a) => a.channels.messages(C, { limit: 0 }), 'GET', `${V1}/channels/${C}/messages`],
  [
    'channels.messages before+limit',
    (a) => a.channels.messages(C, { limit: 50, before: M }),
    'GET',
    `${V1}/channels/${C}/messages?before=${M}&limit=50`,
  ],
  [
    'channels.messages all options',
    (a) => a.channels.messages(C, { parentId: 'p1', limit: 20, before: M }),
    'GET',
    `${V1}/channels/${C}/messages?before=${M}&limit=20&parent_id=p1`,
  ],
  [
    'channels.sendMessage full',
    (a) => a.channels.sendMessage(C, { content: 'hi', parentId: M, attachmentIds: ['f1'], clientId: 'cid' }),
    'POST',
    `${V1}/channels/${C}/messages`,
    { content: 'hi', parent_id: M, attachment_ids: ['f1'], client_id: 'cid' },
  ],
  [
    'channels.sendMessage minimal',
    (a) => a.channels.sendMessage(C, { content: 'hi', clientId: 'cid' }),
    'POST',
    `${V1}/channels/${C}/messages`,
    { content: 'hi', client_id: 'cid' },
  ],
  [
    'channels.updateMessage',
    (a) => a.channels.updateMessage(C, M, 'new'),
    'PATCH',
    `${V1}/channels/${C}/messages/${M}`,
    { content: 'new' },
  ],
  ['channels.deleteMessage', (a) => a.channels.deleteMessage(C, M), 'DELETE', `${V1}/channels/${C}/messages/${M}`],
  [
    'channels.addReaction',
    (a) => a.channels.addReaction(C, M, '👍'),
    'POST',
    `${V1}/channels/${C}/messages/${M}/reactions`,
    { emoji: '👍' },
  ],
  [
    'channels.removeReaction',
    (a) => a.channels.removeReaction(C, M, '👍'),
    'DELETE',
    `${V1}/channels/${C}/messages/${M}/reactions/%F0%9F%91%8D`,
  ],
  ['channels.pinMessage', (a) => a.channels.pinMessage(C, M), 'POST', `${V1}/channels/${C}/messages/${M}/pin`],
  ['channels.unpinMessage', (a) => a.channels.unpinMessage(C, M), 'DELETE', `${V1}/channels/${C}/messages/${M}/pin`],
  ['channels.pins', (a) => a.channels.pins(C), 'GET', `${V1}/channels/${C}/pins`],
  ['channels.attachments', (a) => a.channels.attachments(C), 'GET', `${V1}/channels/${C}/attachments`],
  [
    'channels.updateMembership',
    (a) => a.channels.updateMembership(C, { notification_preference: 'muted' }),
    'PATCH',
    `${V1}/channels/${C}/membership`,
    { notification_preference: 'muted' },
  ],
  ['channels.setSection', (a) => a.channels.setSection(C, 'Work'), 'PATCH', `${V1}/channels/${C}/membership`, { section: 'Work' }],
  ['channels.setSection leave', (a) => a.channels.setSection(C, ''), 'PATCH', `${V1}/channels/${C}/membership`, { section: '' }],
  ['channels.setHidden', (a) => a.channels.setHidden(C, false), 'PATCH', `${V1}/channels/${C}/membership`, { hidden: false }],
  ['channels.toggleFavorite', (a) => a.channels.toggleFavorite(C), 'POST', `${V1}/channels/${C}/membership/favorite`],
  ['channels.addMember', (a) => a.channels.addMember(C, M), 'POST', `${V1}/channels/${C}/add_member`, { member_id: M }],
  [
    'channels.removeMember',
    (a) => a.channels.removeMember(C, M),
    'DELETE',
    `${V1}/channels/${C}/remove_member?member_id=${M}`,
  ],
  ['channels.archive', (a) => a.channels.archive(C), 'PATCH', `${V1}/channels/${C}/archive`],
  ['channels.restore', (a) => a.channels.restore(C), 'PATCH', `${V1}/channels/${C}/restore`],
  ['channels.searchActors', (a) => a.channels.searchActors('Zoé & co'), 'GET', `${V1}/actors/search?q=Zo%C3%A9%20%26%20co`],
  ['channels.unreadCounts', (a) => a.channels.unreadCounts(), 'GET', `${V1}/unread_counts`],
  ['channels.events', (a) => a.channels.events(C, 42), 'GET', `${V1}/channels/${C}/events?since_seq=42`],
  [
    'channels.messageInteraction with values',
    (a) => a.channels.messageInteraction(C, M, 'b1', 'submit', { title: 'x', ok: true }),
    'POST',
    `${V1}/channels/${C}/messages/${M}/interactions`,
    { block_id: 'b1', action_id: 'submit', values: { title: 'x', ok: true } },
  ],
  [
    'channels.messageInteraction without values',
    (a) => a.channels.messageInteraction(C, M, 'b1', 'approve'),
    'POST',
    `${V1}/channels/${C}/messages/${M}/interactions`,
    { block_id: 'b1', action_id: 'approve' },
  ],
  ['channels.slashCommands', (a) => a.channels.slashCommands(), 'GET', `${V1}/commands`],
  ['channels.mentionableActors empty', (a) => a.channels.mentionableActors(C, ''), 'GET', `${V1}/channels/${C}/mentionable_actors`],
  [
    'channels.mentionableActors query',
    (a) => a.channels.mentionableActors(C, 'é'),
    'GET',
    `${V1}/channels/${C}/mentionable_actors?q=%C3%A9`,
  ],
  [
    'channels.mentionableDocuments empty',
    (a) => a.channels.mentionableDocuments(C, ''),
    'GET',
    `${V1}/channels/${C}/mentionable_documents`,
  ],
  [
    'channels.mentionableDocuments query',
    (a) => a.channels.mentionableDocuments(C, 'a/b'),
    'GET',
    `${V1}/channels/${C}/mentionable_documents?q=a%2Fb`,
  ],
  ['channels.searchDocuments', (a) => a.channels.searchDocuments('bail #1'), 'GET', `${V1}/documents/search?q=bail%20%231`],
  ['channels.browseDocuments root', (a) => a.channels.browseDocuments({}), 'GET', `${V1}/documents/browse`],
  [
    'channels.browseDocuments folder wins',
    (a) => a.channels.browseDocuments({ folderId: 'f1', workspaceId: 'w1' }),
    'GET',
    `${V1}/documents/browse?folder_id=f1`,
  ],
  [
    'channels.browseDocuments workspace',
    (a) => a.channels.browseDocuments({ workspaceId: 'w1' }),
    'GET',
    `${V1}/documents/browse?workspace_id=w1`,
  ],
  ['channels.searchMessages', (a) => a.channels.searchMessages('a?b=c'), 'GET', `${V1}/messages/search?q=a%3Fb%3Dc`],
  ['channels.activeProject', (a) => a.channels.activeProject(C), 'GET', `${V1}/channels/${C}/active_project`],
  ['channels.projects', (a) => a.channels.projects(C), 'GET', `${V1}/channels/${C}/projects`],
  ['channels.approveProject', (a) => a.channels.approveProject(C, 'p1'), 'POST', `${V1}/channels/${C}/approve_project`, { project_id: 'p1' }],
  ['channels.modifyProject', (a) => a.channels.modifyProject(C, 'p1'), 'POST', `${V1}/channels/${C}/modify_project`, { project_id: 'p1' }],
  ['channels.rejectProject', (a) => a.channels.rejectProject(C, 'p1'), 'POST', `${V1}/channels/${C}/reject_project`, { project_id: 'p1' }],
  // missions
  ['missions.show', (a) => a.missions.show(M), 'GET', `${V1}/missions/${M}`],
  ['missions.stream', (a) => a.missions.stream(M), 'GET', `${V1}/missions/${M}/stream`],
  ['missions.sendInput', (a) => a.missions.sendInput(M, 'go'), 'POST', `${V1}/missions/${M}/inputs`, { text: 'go' }],
  [
    'missions.respondInteraction',
    (a) => a.missions.respondInteraction(M, 'i-1', { approved: true, note: 'ok' }),
    'POST',
    `${V1}/missions/${M}/interactions/i-1/respond`,
    { approved: true, note: 'ok' },
  ],
  ['missions.cancel', (a) => a.missions.cancel(M), 'POST', `${V1}/missions/${M}/cancel`],
  ['missions.wake empty', (a) => a.missions.wake(M, ''), 'POST', `${V1}/missions/${M}/wake`],
  ['missions.wake text', (a) => a.missions.wake(M, 'again'), 'POST', `${V1}/missions/${M}/wake`, { text: 'again' }],
  ['missions.deliverables', (a) => a.missions.deliverables(M), 'GET', `${V1}/missions/${M}/deliverables`],
  // directs
  ['directs.list', (a) => a.directs.list(), 'GET', `${V1}/directs`],
  ['directs.create', (a) => a.directs.create(['x', 'y']), 'POST', `${V1}/directs`, { participant_ids: ['x', 'y'] }],
  // me
  ['me.profile', (a) => a.me.profile(), 'GET', `${V1}/me`],
  ['me.searchActors default', (a) => a.me.searchActors('bo'), 'GET', `${V1}/actors/search?q=bo`],
  ['me.searchActors agents true', (a) => a.me.searchActors('bo', { includeAgents: true }), 'GET', `${V1}/actors/search?q=bo`],
  [
    'me.searchActors agents false',
    (a) => a.me.searchActors('bo', { includeAgents: false }),
    'GET',
    `${V1}/actors/search?q=bo&include_agents=false`,
  ],
  // agents, activity
  ['agents.list', (a) => a.agents.list(), 'GET', `${V1}/actors/agents`],
  ['activity.list default', (a) => a.activity.list(), 'GET', `${V1}/activity?limit=30`],
  ['activity.list 5', (a) => a.activity.list(5), 'GET', `${V1}/activity?limit=5`],
  // direct endpoints
  ['mentionable channels', (a) => fetchMentionableChannels(a.client, C, 'gé'), 'GET', `${V1}/channels/${C}/mentionable_channels?q=g%C3%A9`],
  ['read settings', (a) => fetchUserSettings(a.client), 'GET', `${V1}/settings`],
  [
    'change settings',
    (a) => updateUserSettings(a.client, { dndStart: '21:30', mentionsBypassDnd: true, emailDigestInterval: 60 }),
    'PATCH',
    `${V1}/settings`,
    { dnd_start: '21:30', mentions_bypass_dnd: true, email_digest_interval: 60 },
  ],
  ['snippet named', (a) => createSnippet(a.client, { name: 'Notes', content: 'x' }), 'POST', `${V1}/snippets`, { name: 'Notes', content: 'x' }],
  ['snippet blank name', (a) => createSnippet(a.client, { name: '  ', content: 'x' }), 'POST', `${V1}/snippets`, { content: 'x' }],
];

describe('catalog requests', () => {
  it.each(rows)('%s', async (_name, invoke, method, path, body) => {
    const { api, calls } = setup();
    await invoke(api);
    expect(calls).toHaveLength(1);
    expect(sent(calls[0])).toEqual({ method, path, body });
  });

  it('uploadFile sends the caller form unchanged with POST', async () => {
    const { api, calls } = setup();
    const form = new FormData();
    form.append('file', new Blob(['data']), 'a.txt');
    await api.channels.uploadFile(form);
    expect(sent(calls[0])).toEqual({ method: 'POST', path: `${V1}/uploads`, body: form });
  });

  it('uploadAvatar sends one "user[avatar]" field with PATCH to /me', async () => {
    const { api, calls } = setup();
    const image = new Blob(['png'], { type: 'image/png' });
    await api.me.uploadAvatar(image);
    const { method, path, body } = sent(calls[0]);
    expect([method, path]).toEqual(['PATCH', `${V1}/me`]);
    const fields = [...(body as FormData).keys()];
    expect(fields).toEqual(['user[avatar]']);
    expect(calls[0].headers).not.toHaveProperty('Content-Type');
  });

  it('answers the parsed record of the server', async () => {
    installFakeFetch(() => jsonResponse({ unreadCounts: { [C]: 3 } }));
    const api = createApi(createApiClient({ baseUrl: BASE, getToken: () => null }));
    await expect(api.channels.unreadCounts()).resolves.toEqual({ unreadCounts: { [C]: 3 } });
    expect(api.baseUrl).toBe(BASE);
  });
});

describe('identifiers from the server cannot redirect a request', () => {
  const hostile = '../../admin?x=1#';
  const encoded = '..%2F..%2Fadmin%3Fx%3D1%23';

  it.each<[string, (api: Api) => Promise<unknown>, string]>([
    ['channel id', (a) => a.channels.show(hostile), `${V1}/channels/${encoded}`],
    ['message id', (a) => a.channels.deleteMessage(C, hostile), `${V1}/channels/${C}/messages/${encoded}`],
    ['mission id', (a) => a.missions.stream(hostile), `${V1}/missions/${encoded}/stream`],
    ['interaction id', (a) => a.missions.respondInteraction(M, hostile, {}), `${V1}/missions/${M}/interactions/${encoded}/respond`],
    ['member query value', (a) => a.channels.removeMember(C, 'a&role=owner'), `${V1}/channels/${C}/remove_member?member_id=a%26role%3Downer`],
    ['before cursor', (a) => a.channels.messages(C, { before: 'x&limit=9999' }), `${V1}/channels/${C}/messages?before=x%26limit%3D9999`],
    ['folder id', (a) => a.channels.browseDocuments({ folderId: '1&workspace_id=2' }), `${V1}/documents/browse?folder_id=1%26workspace_id%3D2`],
  ])('%s is URI-component encoded', async (_label, invoke, path) => {
    const { api, calls } = setup();
    await invoke(api);
    expect(calls[0].url).toBe(BASE + path);
  });
});

describe('toSnakeCase', () => {
  it.each([
    ['dndEnabled', 'dnd_enabled'],
    ['dndStart', 'dnd_start'],
    ['dndEnd', 'dnd_end'],
    ['mentionsBypassDnd', 'mentions_bypass_dnd'],
    ['showMessagePreview', 'show_message_preview'],
    ['emailDigestEnabled', 'email_digest_enabled'],
    ['emailDigestInterval', 'email_digest_interval'],
  ])('%s → %s', (camel, snake) => {
    expect(toSnakeCase(camel)).toBe(snake);
  });
});
