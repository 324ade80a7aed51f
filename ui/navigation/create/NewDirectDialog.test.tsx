import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { currentPath, deferred, refusal, renderWithInstance, standIn, type Answer } from './instanceStandIn';
import { NewDirectDialog } from './NewDirectDialog';

const SEARCH = 'GET /actors/search';
const CREATE = 'POST /directs';
const ME = { id: 'me', displayName: 'Camille Martin', type: 'User' };
const JULIEN = { id: 'u2', displayName: 'Julien Morel', type: 'User' };
const JULIE = { id: 'u3', displayName: 'Julie Dupont', type: 'User' };
const ARIA = { id: 'a1', displayName: 'Aria', type: 'Agents::Agent', actorType: 'bot' };

function open(routes: Record<string, Answer> = {}) {
  const instance = standIn(routes);
  const onClose = vi.fn();
  renderWithInstance(instance.client, <NewDirectDialog onClose={onClose} currentUserId="me" />);
  const field = screen.getByLabelText('Rechercher un utilisateur...') as HTMLInputElement;
  return { ...instance, onClose, field, startButton: () => screen.getByRole('button', { name: /^(Démarrer|\.\.\.)$/ }) };
}

const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });

async function elapse(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const rows = () =>
  [...document.querySelectorAll('[data-testid="people-results"] li')].map((li) =>
    [li.querySelector('[role="img"]')?.getAttribute('aria-label'), li.textContent?.endsWith('Agent') ? 'Agent' : ''].join(' ').trim(),
  );
const chips = () => [...document.querySelectorAll('[data-chip]')].map((c) => c.getAttribute('data-chip'));
const searchingShown = () => screen.queryByText('Recherche...') !== null;
const nothingShown = () => screen.queryByText('Aucun résultat') !== null;

/** Types and lets the search run and answer. */
async function find(field: HTMLElement, text: string) {
  type(field, text);
  await elapse(300);
}

beforeEach(() => {
  vi.useFakeTimers();
  useAppStore.getState().reset();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('people search', () => {
  it('asks 300 ms after the last change, agents included, and shows "Recherche..." while waiting for the answer', async () => {
    const answer = deferred();
    const d = open({ [SEARCH]: () => answer.promise });
    type(d.field, 'ju');
    await elapse(299);
    expect(d.sent(SEARCH)).toEqual([]);
    expect(searchingShown()).toBe(false);
    await elapse(1);
    expect(d.sent(SEARCH).map((r) => r.path)).toEqual(['/actors/search?q=ju']);
    expect(searchingShown()).toBe(true);
    expect(nothingShown()).toBe(false);
    answer.resolve([ME, JULIEN, ARIA]);
    await elapse(0);
    expect(searchingShown()).toBe(false);
    expect(rows()).toEqual(['Julien Morel', 'Aria Agent']);
  });

  it('a one-character search shows neither results nor "Aucun résultat" and asks nothing', async () => {
    const d = open({ [SEARCH]: () => [JULIEN] });
    await find(d.field, 'ju');
    expect(rows()).toHaveLength(1);
    await find(d.field, 'j');
    expect(rows()).toEqual([]);
    expect(nothingShown()).toBe(false);
    expect(d.sent(SEARCH)).toHaveLength(1);
  });

  it('blanks count towards the two characters', async () => {
    const d = open({ [SEARCH]: () => [JULIEN] });
    await find(d.field, 'j ');
    expect(d.sent(SEARCH).map((r) => r.path)).toEqual(['/actors/search?q=j%20']);
  });

  it.each([
    ['an empty answer', () => []],
    ['only the user', () => [ME]],
    ['a failure', () => refusal(500)],
  ])('shows "Aucun résultat" for %s', async (_, answer) => {
    const d = open({ [SEARCH]: answer });
    await find(d.field, 'zz');
    expect(rows()).toEqual([]);
    expect(nothingShown()).toBe(true);
  });

  it('leaves out people already chosen, and searches again when the chosen people change', async () => {
    const d = open({ [SEARCH]: () => [JULIEN, JULIE] });
    await find(d.field, 'jul');
    fireEvent.click(screen.getByRole('button', { name: /^Julien Morel/ }));
    expect(d.field.value).toBe('');
    expect(rows()).toEqual([]);
    expect(document.activeElement).toBe(d.field);
    await find(d.field, 'jul');
    expect(rows()).toEqual(['Julie Dupont']);
    fireEvent.click(screen.getByRole('button', { name: 'Retirer Julien Morel' }));
    await elapse(300);
    expect(d.sent(SEARCH)).toHaveLength(3);
    expect(rows()).toEqual(['Julien Morel', 'Julie Dupont']);
  });
});

describe('keys in the search field', () => {
  it('Enter with results chooses the first one instead of starting the conversation', async () => {
    const d = open({ [SEARCH]: () => [JULIE, JULIEN], [CREATE]: () => channel({ id: 'd1' }) });
    await find(d.field, 'jul');
    const enter = fireEvent.keyDown(d.field, { key: 'Enter' });
    expect(enter).toBe(false); // default prevented
    expect(chips()).toEqual(['u3']);
    expect(d.field.value).toBe('');
    await elapse(0);
    expect(d.sent(CREATE)).toEqual([]);
  });

  it('Enter without results does nothing', async () => {
    const d = open({ [SEARCH]: () => [] });
    await find(d.field, 'zz');
    expect(fireEvent.keyDown(d.field, { key: 'Enter' })).toBe(true);
    expect(chips()).toEqual([]);
  });

  it('Backspace in the empty field removes the last chosen person, one per press', async () => {
    const d = open({ [SEARCH]: () => [JULIE, JULIEN, ARIA] });
    for (const name of [/^Julie Dupont/, /^Julien Morel/, /^Aria/]) {
      await find(d.field, 'xx');
      fireEvent.click(screen.getByRole('button', { name }));
    }
    expect(chips()).toEqual(['u3', 'u2', 'a1']);
    type(d.field, 'a');
    fireEvent.keyDown(d.field, { key: 'Backspace' });
    expect(chips()).toHaveLength(3);
    type(d.field, '');
    fireEvent.keyDown(d.field, { key: 'Backspace' });
    expect(chips()).toEqual(['u3', 'u2']);
    fireEvent.keyDown(d.field, { key: 'Backspace' });
    expect(chips()).toEqual(['u3']);
  });

  it('the placeholder shows only while nobody is chosen', async () => {
    const d = open({ [SEARCH]: () => [JULIEN] });
    expect(d.field.placeholder).toBe('Rechercher un utilisateur...');
    await find(d.field, 'ju');
    fireEvent.keyDown(d.field, { key: 'Enter' });
    expect(d.field.placeholder).toBe('');
  });
});

describe('starting the conversation', () => {
  it('sends the chosen people in the order chosen, lists the channel, closes and opens it', async () => {
    const d = open({ [SEARCH]: () => [JULIEN, ARIA], [CREATE]: () => channel({ id: 'd1', channelType: 'direct' }) });
    expect(d.startButton()).toHaveProperty('disabled', true);
    await find(d.field, 'ar');
    fireEvent.click(screen.getByRole('button', { name: /^Aria/ }));
    await find(d.field, 'ju');
    fireEvent.click(screen.getByRole('button', { name: /^Julien/ }));
    fireEvent.click(d.startButton());
    fireEvent.click(d.startButton());
    expect(d.startButton().textContent).toBe('...');
    await elapse(0);
    expect(d.sent(CREATE).map((r) => r.body)).toEqual([{ participant_ids: ['a1', 'u2'] }]);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['d1']);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(currentPath()).toBe('/channels/d1');
  });

  it.each([
    [refusal(422, 'Conversation impossible avec cet agent'), 'Conversation impossible avec cet agent'],
    [new Response('', { status: 502 }), 'API Error 502: '],
  ])('a failure shows its text and keeps the chosen people', async (failure, shown) => {
    const d = open({ [SEARCH]: () => [JULIEN], [CREATE]: () => failure });
    await find(d.field, 'ju');
    fireEvent.keyDown(d.field, { key: 'Enter' });
    fireEvent.click(d.startButton());
    await elapse(0);
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(chips()).toEqual(['u2']);
    expect(d.onClose).not.toHaveBeenCalled();
    expect(useAppStore.getState().channels).toEqual([]);
  });

  it('a failure without any message shows "Erreur"', async () => {
    const d = open({ [SEARCH]: () => [JULIEN], [CREATE]: () => Promise.reject(new Error('')) });
    await find(d.field, 'ju');
    fireEvent.keyDown(d.field, { key: 'Enter' });
    fireEvent.click(d.startButton());
    await elapse(0);
    expect(screen.getByRole('alert').textContent).toBe('Erreur');
  });
});
