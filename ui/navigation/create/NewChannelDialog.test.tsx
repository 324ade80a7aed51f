import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { channelNamePreview } from './channelNamePreview';
import { currentPath, deferred, refusal, renderWithInstance, standIn, type Answer } from './instanceStandIn';
import { NewChannelDialog } from './NewChannelDialog';

const SEARCH = 'GET /actors/search';
const CREATE = 'POST /channels';
const person = (id: string, displayName: string) => ({ id, displayName, type: 'User' });

function open(routes: Record<string, Answer> = {}) {
  const instance = standIn(routes);
  const onClose = vi.fn();
  const view = renderWithInstance(instance.client, <NewChannelDialog onClose={onClose} />);
  return {
    ...instance,
    onClose,
    unmount: view.unmount,
    name: screen.getByPlaceholderText('ex: design, marketing...'),
    search: screen.getByPlaceholderText('Rechercher une personne…'),
    createButton: () => screen.getByRole('button', { name: /^(Créer|\.\.\.)$/ }),
  };
}

const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });

async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const resultNames = () =>
  [...document.querySelectorAll('[data-testid="member-results"] li [role="img"]')].map((img) => img.getAttribute('aria-label'));
const preview = () => screen.queryByTestId('channel-name-preview')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.getState().reset();
  useAppStore.getState().setChannels([channel({ id: 'old', name: 'général' })]);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('channel name preview', () => {
  it.each([
    ['Équipe Design 2026', 'quipe-design-2026'],
    ['  Marketing  ', '-marketing-'],
    ['a -- b', 'a-b'],
    ['Café_crème!', 'cafcrme'],
    ['tabs\tand\nlines', 'tabs-and-lines'],
    ['é', ''],
    ['x'.repeat(100), 'x'.repeat(80)],
  ])('%j previews as %j', (name, expected) => {
    expect(channelNamePreview(name)).toBe(expected);
  });

  it('shows "#" and the preview under the field, and nothing for a name with no address letter', () => {
    const d = open();
    expect(preview()).toBeNull();
    type(d.name, 'Équipe Design 2026');
    expect(preview()).toBe('#quipe-design-2026');
    type(d.name, 'éè');
    expect(preview()).toBeNull();
  });
});

describe('creating a channel', () => {
  it('sends the name as typed (trimmed), lists the channel first, closes and opens it', async () => {
    const created = channel({ id: 'new-1', name: 'Équipe Design 2026' });
    const d = open({ [CREATE]: () => created });
    type(d.name, '  Équipe Design 2026 ');
    fireEvent.click(d.createButton());
    await elapse(0);
    expect(d.sent(CREATE).map((r) => r.body)).toEqual([{ name: 'Équipe Design 2026', channel_type: 'public' }]);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['new-1', 'old']);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(currentPath()).toBe('/channels/new-1');
  });

  it('sends the trimmed description, the private type and the chosen members in order', async () => {
    const d = open({
      [SEARCH]: () => [person('u2', 'Julien Morel'), person('u3', 'Julie Dupont')],
      [CREATE]: () => channel({ id: 'new-2' }),
    });
    type(d.name, 'produit');
    type(screen.getByLabelText(/^Description/), '  Le canal du produit  ');
    fireEvent.click(screen.getByRole('radio', { name: /Privé/ }));
    type(d.search, 'jul');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julie Dupont/ }));
    expect((d.search as HTMLInputElement).value).toBe('');
    type(d.search, 'jul');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julien Morel/ }));
    fireEvent.click(d.createButton());
    await elapse(0);
    expect(d.sent(CREATE)[0].body).toEqual({
      name: 'produit',
      description: 'Le canal du produit',
      channel_type: 'private',
      member_ids: ['u3', 'u2'],
    });
  });

  it('keeps the create button inert for a name of blanks', async () => {
    const d = open({ [CREATE]: () => channel({ id: 'x' }) });
    type(d.name, '   ');
    expect(d.createButton()).toHaveProperty('disabled', true);
    fireEvent.click(d.createButton());
    await elapse(0);
    expect(d.sent(CREATE)).toEqual([]);
  });

  it('shows "..." and sends once while a creation runs', async () => {
    const answer = deferred();
    const d = open({ [CREATE]: () => answer.promise });
    type(d.name, 'produit');
    fireEvent.click(d.createButton());
    fireEvent.click(d.createButton());
    expect(d.createButton().textContent).toBe('...');
    expect(d.createButton()).toHaveProperty('disabled', true);
    answer.resolve(channel({ id: 'p' }));
    await elapse(0);
    expect(d.sent(CREATE)).toHaveLength(1);
  });

  it.each([
    ['the server’s message', refusal(422, 'Le nom est trop long (80 caractères au plus)'), 'Le nom est trop long (80 caractères au plus)'],
    ['the default text when the server gives none', refusal(500), 'API Error 500: {"error":"invalid"}'],
  ])('on failure shows %s and keeps everything typed', async (_, failure, shown) => {
    const d = open({ [SEARCH]: () => [person('u2', 'Julien Morel')], [CREATE]: () => failure });
    type(d.name, 'produit');
    type(screen.getByLabelText(/^Description/), 'texte');
    fireEvent.click(screen.getByRole('radio', { name: /Privé/ }));
    type(d.search, 'ju');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julien Morel/ }));
    fireEvent.click(d.createButton());
    await elapse(0);
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(d.onClose).not.toHaveBeenCalled();
    expect(d.name).toHaveProperty('value', 'produit');
    expect(screen.getByLabelText(/^Description/)).toHaveProperty('value', 'texte');
    expect(screen.getByRole('radio', { name: /Privé/ }).getAttribute('aria-checked')).toBe('true');
    expect(document.querySelector('[data-chip="u2"]')).not.toBeNull();
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['old']);
    expect(d.createButton().textContent).toBe('Créer');
  });

  it('shows "Erreur lors de la création" for a failure without any message', async () => {
    const d = open({ [CREATE]: () => Promise.reject(new Error('')) });
    type(d.name, 'produit');
    fireEvent.click(d.createButton());
    await elapse(0);
    expect(screen.getByRole('alert').textContent).toBe('Erreur lors de la création');
  });

  it('an answer after the dialog has gone lists the channel without opening it', async () => {
    const answer = deferred();
    const d = open({ [CREATE]: () => answer.promise });
    type(d.name, 'produit');
    fireEvent.click(d.createButton());
    d.unmount();
    answer.resolve(channel({ id: 'p' }));
    await elapse(0);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['p', 'old']);
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it('lists the channel once when the live event brought it before the answer', async () => {
    const answer = deferred();
    const d = open({ [CREATE]: () => answer.promise });
    type(d.name, 'produit');
    fireEvent.click(d.createButton());
    act(() => useAppStore.getState().addChannel(channel({ id: 'p' })));
    answer.resolve(channel({ id: 'p' }));
    await elapse(0);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['p', 'old']);
  });
});

describe('member search', () => {
  it('asks 250 ms after the last change, people only, with the trimmed text', async () => {
    const d = open({ [SEARCH]: () => [person('u2', 'Julien Morel')] });
    type(d.search, 'ju');
    await elapse(200);
    type(d.search, ' jul ');
    await elapse(249);
    expect(d.sent(SEARCH)).toEqual([]);
    await elapse(1);
    expect(d.sent(SEARCH).map((r) => r.path)).toEqual(['/actors/search?q=jul&include_agents=false']);
    expect(resultNames()).toEqual(['Julien Morel']);
  });

  it('empties the results for fewer than two letters, without asking', async () => {
    const d = open({ [SEARCH]: () => [person('u2', 'Julien Morel')] });
    type(d.search, 'ju');
    await elapse(250);
    expect(resultNames()).toHaveLength(1);
    type(d.search, ' j ');
    await elapse(500);
    expect(resultNames()).toEqual([]);
    expect(d.sent(SEARCH)).toHaveLength(1);
  });

  it('drops the answer of a text changed since, and a failure empties the list', async () => {
    const first = deferred();
    let calls = 0;
    const d = open({ [SEARCH]: () => (++calls === 1 ? first.promise : refusal(500)) });
    type(d.search, 'ju');
    await elapse(250);
    type(d.search, 'jul');
    first.resolve([person('u2', 'Julien Morel')]);
    await elapse(0);
    expect(resultNames()).toEqual([]);
    await elapse(250);
    expect(resultNames()).toEqual([]);
  });

  it('a second click on a chosen person among the results removes them', async () => {
    const d = open({ [SEARCH]: () => [person('u2', 'Julien Morel'), person('u3', 'Julie Dupont')] });
    type(d.search, 'jul');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julien Morel/ }));
    type(d.search, 'jul');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julien Morel/ }));
    expect(document.querySelector('[data-chip="u2"]')).toBeNull();
    type(d.search, 'jul');
    await elapse(250);
    fireEvent.click(screen.getByRole('button', { name: /^Julie Dupont/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Retirer Julie Dupont' }));
    expect(document.querySelector('[data-chip]')).toBeNull();
  });
});

describe('closing', () => {
  it('Escape does not close; the layer outside the box, × and "Annuler" do', () => {
    const d = open();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.keyDown(d.name, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(d.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('create-dialog-layer'));
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(d.onClose).toHaveBeenCalledTimes(3);
  });
});
