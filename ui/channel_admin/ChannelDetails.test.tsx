import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../api/context';
import type { Channel, ChannelMember } from '../api/types';
import { BASE, deferred, Failure, fakeInstance, type Route } from '../conversation/channel/fakeInstance';
import { channel as makeChannel } from '../realtime/testing/fixtures';
import { usePresenceStore } from '../realtime/presenceStore';
import { useAppStore } from '../state/appStore';
import { ChannelDetails, type ChannelDetailsProps } from './ChannelDetails';

const ME = 'u-me';

function member(id: string, name: string, extra: Partial<ChannelMember> = {}): ChannelMember {
  return { id, name, type: 'User', actorType: 'human', online: false, role: 'member', ...extra };
}

const owner = member('u-owner', 'Olivia Owner', { role: 'owner' });
const me = member(ME, 'Moi Même');
const bob = member('u-bob', 'Bob Martin');
const bot = member('u-bot', 'Orion', { type: 'Agents::Agent', actorType: null });

function openDetails(
  fields: Partial<Channel>,
  routes: Record<string, Route | unknown> = {},
  props: Partial<ChannelDetailsProps> = {},
) {
  const channel = makeChannel({
    id: '3fa85f64-5717-4562-b3fc-2c963f66afa6',
    name: 'général',
    channelType: 'public',
    memberRole: 'member',
    membershipsCount: 4,
    creatorName: 'Olivia Owner',
    createdAt: '2026-03-05T10:00:00.000Z',
    ...fields,
  });
  const instance = fakeInstance({
    [`GET /channels/${channel.id}/members`]: { members: [owner, me, bob, bot] },
    ...routes,
  });
  const handlers = { onClose: vi.fn(), onChannelUpdated: vi.fn(), onChannelDeleted: vi.fn() };
  const draw = (c: Channel) => (
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <ChannelDetails channel={c} open currentUserId={ME} {...handlers} {...props} />
    </ApiProvider>
  );
  const view = render(draw(channel));
  return { ...instance, ...handlers, view, channel, redraw: (c: Channel) => view.rerender(draw(c)) };
}

const tab = (name: RegExp) => fireEvent.click(screen.getByRole('tab', { name }));

beforeEach(() => {
  useAppStore.getState().reset();
  usePresenceStore.setState({ onlineUsers: {} });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('ChannelDetails: what each role sees', () => {
  // role × type → [Modifier links, Quitter, convert, archive, delete, Supprimer on member rows]
  it.each([
    ['member', 'public', [0, true, false, false, false, 0]],
    ['member', 'private', [0, true, false, false, false, 0]],
    ['member', 'direct', [0, false, false, false, false, 0]],
    ['admin', 'public', [3, true, true, false, false, 2]],
    ['admin', 'private', [3, true, false, false, false, 2]],
    ['admin', 'direct', [3, false, false, false, false, 2]],
    ['owner', 'public', [3, true, true, true, true, 2]],
    ['owner', 'private', [3, true, false, true, true, 2]],
    ['owner', 'direct', [3, false, false, false, false, 2]],
  ] as const)('%s of a %s channel', async (memberRole, channelType, expected) => {
    const [edits, leave, convert, archive, destroy, removals] = expected;
    openDetails({ memberRole, channelType });
    expect(screen.queryAllByText('Modifier')).toHaveLength(edits);
    expect(Boolean(screen.queryByText('Quitter'))).toBe(leave);

    tab(/Paramètres/);
    expect(Boolean(screen.queryByText('Convertir en canal privé'))).toBe(convert);
    expect(Boolean(screen.queryByText('Archiver le canal pour tout le monde'))).toBe(archive);
    expect(Boolean(screen.queryByText('Supprimer définitivement le canal'))).toBe(destroy);

    tab(/Membres/);
    await screen.findByText('Bob Martin');
    // Never the owner, never oneself.
    expect(screen.queryAllByRole('button', { name: 'Supprimer' })).toHaveLength(removals);
    const ownerRow = screen.getByText('Olivia Owner').closest('li')!;
    expect(within(ownerRow).queryByRole('button', { name: 'Supprimer' })).toBeNull();
  });

  it('prefixes every name but a private one', () => {
    const { redraw, channel } = openDetails({ channelType: 'public' });
    expect(screen.getByRole('heading').textContent).toBe('# général');
    redraw({ ...channel, channelType: 'private' });
    expect(screen.getByRole('heading').textContent).toBe('général');
  });

  it('shows the short channel id and copies the whole one, "Copié !" for two seconds', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    openDetails({});
    expect(screen.getByTestId('channel-id').textContent).toContain('Identifiant du canal : 3FA85F64-5');
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'Copier' }));
    await act(async () => {});
    expect(writeText).toHaveBeenCalledWith('3fa85f64-5717-4562-b3fc-2c963f66afa6');
    expect(screen.getByText('Copié !')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.queryByText('Copié !')).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Copié !')).toBeNull();
  });
});

describe('ChannelDetails: notification preference', () => {
  it('shows the choice at once and goes back to the channel value when refused', async () => {
    const answer = deferred<unknown>();
    const { onChannelUpdated, sent, channel } = openDetails(
      { notificationPreference: 'mentions_only' },
      { [`PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/membership`]: () => answer.promise },
    );
    const selector = screen.getByTestId('notification-preference');
    expect(selector.textContent).toContain('Mentions uniquement');
    fireEvent.click(selector);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Muet' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(selector.textContent).toContain('Muet');
    await waitFor(() => expect(sent(`PATCH /channels/${channel.id}/membership`)).toHaveLength(1));
    expect(sent(`PATCH /channels/${channel.id}/membership`)[0].body).toEqual({ notification_preference: 'muted' });
    expect(selector.textContent).toContain('Muet');
    await act(async () => answer.resolve(new Failure(500)));
    await waitFor(() => expect(selector.textContent).toContain('Mentions uniquement'));
    expect(onChannelUpdated).not.toHaveBeenCalled();
  });

  it('reports the stored value on success and follows outside changes', async () => {
    const { onChannelUpdated, redraw, channel } = openDetails(
      {},
      { 'PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/membership': { notificationPreference: 'muted' } },
    );
    const selector = screen.getByTestId('notification-preference');
    expect(selector.textContent).toContain('Tous les messages');
    fireEvent.click(selector);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Muet' }));
    await waitFor(() => expect(onChannelUpdated).toHaveBeenCalledWith({ notificationPreference: 'muted' }));
    redraw({ ...channel, notificationPreference: 'mentions_only' });
    expect(selector.textContent).toContain('Mentions uniquement');
  });

  it('closes its menu on a press outside and on scroll', () => {
    openDetails({});
    const selector = screen.getByTestId('notification-preference');
    fireEvent.click(selector);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(selector);
    fireEvent.scroll(window);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('ChannelDetails: About', () => {
  it('edits one field at a time and sends the text untrimmed', async () => {
    const { sent, onChannelUpdated, channel } = openDetails(
      { memberRole: 'admin', topic: 'Ancien' },
      { 'PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6': {} },
    );
    fireEvent.click(screen.getAllByText('Modifier')[0]);
    const name = screen.getByRole('textbox', { name: 'Nom du canal' });
    expect((name as HTMLInputElement).value).toBe('général');
    // Opening the topic closes the name.
    fireEvent.click(screen.getAllByText('Modifier')[0]);
    expect(screen.queryByRole('textbox', { name: 'Nom du canal' })).toBeNull();
    const topic = screen.getByRole('textbox', { name: 'Thème' });
    fireEvent.change(topic, { target: { value: '  Nouveau thème ' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    expect(screen.queryByRole('textbox')).toBeNull();
    await waitFor(() => expect(onChannelUpdated).toHaveBeenCalledWith({ topic: '  Nouveau thème ' }));
    expect(sent(`PATCH /channels/${channel.id}`)[0].body).toEqual({ topic: '  Nouveau thème ' });
  });

  it('shows the empty texts and the creator with the date', () => {
    openDetails({ topic: null, description: null });
    expect(screen.getByText('Ajouter un thème')).toBeTruthy();
    expect(screen.getByText('Ajouter une description')).toBeTruthy();
    const created = screen.getByTestId('created-by').textContent!;
    expect(created).toMatch(/^Créé par Olivia Owner le .*2026/);
  });

  it('leaves: closes and reports the channel gone; a refusal changes nothing', async () => {
    const ok = openDetails({}, { 'DELETE /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/leave': {} });
    fireEvent.click(screen.getByText('Quitter'));
    await waitFor(() => expect(ok.onChannelDeleted).toHaveBeenCalled());
    expect(ok.onClose).toHaveBeenCalled();
    ok.view.unmount();

    const refused = openDetails({}, { 'DELETE /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/leave': new Failure(403) });
    fireEvent.click(screen.getByText('Quitter'));
    await waitFor(() => expect(refused.sent('DELETE')).toHaveLength(1));
    await act(async () => {});
    expect(refused.onChannelDeleted).not.toHaveBeenCalled();
    expect(refused.onClose).not.toHaveBeenCalled();
  });
});

describe('ChannelDetails: Members', () => {
  it('groups by presence with counts, and a search of two blanks keeps everyone', async () => {
    usePresenceStore.setState({ onlineUsers: { [bob.id]: true } });
    openDetails({});
    tab(/Membres/);
    await screen.findByText('Bob Martin');
    const titles = screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent);
    expect(titles).toEqual(['EN LIGNE — 1', 'AGENTS — 1', 'HORS LIGNE — 2']);
    fireEvent.change(screen.getByPlaceholderText('Trouver des membres'), { target: { value: '  ' } });
    expect(screen.getAllByRole('heading', { level: 3 })).toHaveLength(3);
    fireEvent.change(screen.getByPlaceholderText('Trouver des membres'), { target: { value: 'MARTIN' } });
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['EN LIGNE — 1']);
  });

  it('shows five placeholder rows while loading, then the count of the answer', async () => {
    const answer = deferred<unknown>();
    openDetails({ membershipsCount: 9 }, { 'GET /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/members': () => answer.promise });
    expect(screen.getByRole('tab', { name: /Membres/ }).textContent).toBe('Membres 9');
    tab(/Membres/);
    expect(screen.getAllByTestId('member-placeholder')).toHaveLength(5);
    await act(async () => answer.resolve({ members: [owner, me] }));
    expect(screen.queryAllByTestId('member-placeholder')).toHaveLength(0);
    expect(screen.getByRole('tab', { name: /Membres/ }).textContent).toBe('Membres 2');
  });

  it('removes a member: the row goes, the count follows, the members version grows', async () => {
    const { channel } = openDetails({ memberRole: 'admin' }, { 'DELETE /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/remove_member': {} });
    tab(/Membres/);
    const row = (await screen.findByText('Bob Martin')).closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(screen.queryByText('Bob Martin')).toBeNull());
    await waitFor(() => expect(screen.getByRole('tab', { name: /Membres/ }).textContent).toBe('Membres 3'));
    expect(useAppStore.getState().membersVersion[channel.id]).toBe(1);
  });

  it('counts a removal once when the live count change comes before the answer', async () => {
    const answer = deferred<unknown>();
    const { redraw, channel } = openDetails(
      { memberRole: 'admin' },
      { 'DELETE /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/remove_member': () => answer.promise },
    );
    tab(/Membres/);
    const row = (await screen.findByText('Bob Martin')).closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Supprimer' }));
    redraw({ ...channel, membershipsCount: 3 });
    await act(async () => answer.resolve({}));
    await waitFor(() => expect(screen.queryByText('Bob Martin')).toBeNull());
    await waitFor(() => expect(screen.getByRole('tab', { name: /Membres/ }).textContent).toBe('Membres 3'));
  });

  it('adds the chosen people one after the other; a refusal skips only that one', async () => {
    const actors = [
      { id: 'a1', displayName: 'Anne', type: 'User' },
      { id: 'a2', displayName: 'Arnaud', type: 'User' },
      { id: 'a3', displayName: 'Aria', type: 'Agents::Agent', actorType: 'bot' },
    ];
    const answers = { a1: deferred<unknown>(), a2: deferred<unknown>(), a3: deferred<unknown>() };
    const { sent, channel } = openDetails(
      {},
      {
        'GET /actors/search': actors,
        'POST /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/add_member': (r: { body: { member_id: 'a1' | 'a2' | 'a3' } | null }) =>
          answers[r.body!.member_id].promise,
      },
    );
    tab(/Membres/);
    await screen.findByText('Bob Martin');
    fireEvent.click(screen.getByText('Ajouter des personnes'));
    const field = screen.getByRole('textbox', { name: 'Rechercher des personnes à ajouter...' });
    for (const actor of actors) {
      fireEvent.change(field, { target: { value: 'a' } });
      fireEvent.click(await screen.findByRole('button', { name: new RegExp(actor.displayName) }, { timeout: 2000 }));
      expect((field as HTMLInputElement).value).toBe('');
    }
    expect(document.querySelectorAll('[data-chip]')).toHaveLength(3);
    fireEvent.click(screen.getByRole('button', { name: 'Ajouter' }));
    expect(screen.getByRole('button', { name: '...' })).toHaveProperty('disabled', true);

    const adds = () => sent(`POST /channels/${channel.id}/add_member`).map((r) => r.body?.member_id);
    await waitFor(() => expect(adds()).toEqual(['a1']));
    await act(async () => answers.a1.resolve({ member: member('a1', 'Anne') }));
    // Back to the list after the first success, while the others still go.
    await waitFor(() => expect(screen.getByText('Anne')).toBeTruthy());
    expect(screen.queryByTestId('add-people')).toBeNull();
    await waitFor(() => expect(adds()).toEqual(['a1', 'a2']));
    await act(async () => answers.a2.resolve(new Failure(422)));
    await waitFor(() => expect(adds()).toEqual(['a1', 'a2', 'a3']));
    await act(async () => answers.a3.resolve({ member: member('a3', 'Aria', { actorType: 'bot' }) }));
    await waitFor(() => expect(screen.getByText('Aria')).toBeTruthy());
    expect(screen.queryByText('Arnaud')).toBeNull();
    await waitFor(() => expect(screen.getByRole('tab', { name: /Membres/ }).textContent).toBe('Membres 6'));
    expect(useAppStore.getState().membersVersion[channel.id]).toBe(2);
    // The chips went with the view.
    fireEvent.click(screen.getByText('Ajouter des personnes'));
    expect(document.querySelectorAll('[data-chip]')).toHaveLength(0);
  });

  it('marks members in the results and refuses to choose them', async () => {
    openDetails({}, { 'GET /actors/search': [{ id: bob.id, displayName: 'Bob Martin', type: 'User' }] });
    tab(/Membres/);
    await screen.findByText('Bob Martin');
    fireEvent.click(screen.getByText('Ajouter des personnes'));
    fireEvent.change(screen.getByRole('textbox', { name: 'Rechercher des personnes à ajouter...' }), { target: { value: 'bob' } });
    const result = await screen.findByRole('button', { name: /Déjà dans ce canal/ }, { timeout: 2000 });
    expect(result).toHaveProperty('disabled', true);
    fireEvent.click(result);
    expect(document.querySelectorAll('[data-chip]')).toHaveLength(0);
  });

  it('searches 300 ms after the last change; a blank text empties the results at once', async () => {
    vi.useFakeTimers();
    const { sent } = openDetails({}, { 'GET /actors/search': [{ id: 'a1', displayName: 'Anne', type: 'User' }] });
    tab(/Membres/);
    await act(async () => {});
    fireEvent.click(screen.getByText('Ajouter des personnes'));
    const field = screen.getByRole('textbox', { name: 'Rechercher des personnes à ajouter...' });
    fireEvent.change(field, { target: { value: 'a' } });
    act(() => vi.advanceTimersByTime(200));
    fireEvent.change(field, { target: { value: 'an' } });
    act(() => vi.advanceTimersByTime(299));
    expect(sent('GET /actors/search')).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('...')).toBeTruthy();
    await act(async () => {});
    expect(sent('GET /actors/search').map((r) => r.path)).toEqual(['/actors/search?q=an']);
    expect(screen.getByText('Anne')).toBeTruthy();
    fireEvent.change(field, { target: { value: ' ' } });
    expect(screen.queryByText('Anne')).toBeNull();
  });
});

describe('ChannelDetails: Settings', () => {
  it('deletes after confirmation; a refusal returns the box to its button', async () => {
    const answer = deferred<unknown>();
    const { onChannelDeleted, onClose } = openDetails(
      { memberRole: 'owner' },
      { 'DELETE /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6': () => answer.promise },
    );
    tab(/Paramètres/);
    fireEvent.click(screen.getByText('Supprimer définitivement le canal'));
    expect(screen.getByText(/Êtes-vous sûr de vouloir supprimer définitivement ce canal/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Supprimer définitivement le canal' }));
    await act(async () => answer.resolve(new Failure(500)));
    await waitFor(() => expect(screen.queryByText(/Êtes-vous sûr/)).toBeNull());
    expect(screen.getByText('Supprimer définitivement le canal')).toBeTruthy();
    expect(onChannelDeleted).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('archives and reports the channel gone', async () => {
    const { onChannelDeleted, onClose, sent } = openDetails(
      { memberRole: 'owner' },
      { 'PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/archive': {} },
    );
    tab(/Paramètres/);
    fireEvent.click(screen.getByText('Archiver le canal pour tout le monde'));
    await waitFor(() => expect(onChannelDeleted).toHaveBeenCalled());
    expect(onClose).toHaveBeenCalled();
    expect(sent('PATCH')).toHaveLength(1);
  });

  it('makes a public channel private through the server and reports the new type', async () => {
    const { onChannelUpdated, sent } = openDetails(
      { memberRole: 'admin' },
      { 'PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6/make_private': {} },
    );
    tab(/Paramètres/);
    fireEvent.click(screen.getByText('Convertir en canal privé'));
    await waitFor(() => expect(onChannelUpdated).toHaveBeenCalledWith({ channelType: 'private' }));
    expect(sent('PATCH')).toHaveLength(1);
  });

  it('renames from the settings; "Annuler" puts the channel name back', async () => {
    const { onChannelUpdated } = openDetails({ memberRole: 'admin' }, { 'PATCH /channels/3fa85f64-5717-4562-b3fc-2c963f66afa6': {} });
    tab(/Paramètres/);
    fireEvent.click(screen.getByText('Modifier'));
    fireEvent.change(screen.getByRole('textbox', { name: 'Nom du canal' }), { target: { value: 'brouillon' } });
    fireEvent.click(screen.getByText('Annuler'));
    fireEvent.click(screen.getByText('Modifier'));
    const field = screen.getByRole('textbox', { name: 'Nom du canal' }) as HTMLInputElement;
    expect(field.value).toBe('général');
    fireEvent.change(field, { target: { value: 'renommé' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    await waitFor(() => expect(onChannelUpdated).toHaveBeenCalledWith({ name: 'renommé' }));
  });
});
