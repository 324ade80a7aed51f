import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { currentPath, deferred, Failure, fakeInstance, renderAt, type Route } from '../../conversation/channel/fakeInstance';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { readRecentSearches, withRecentSearch } from './recentSearches';
import { documentPageUrl, moveSelection } from './searchItems';
import { SearchDialog } from './SearchDialog';

const PEOPLE = 'GET /actors/search';
const MESSAGES = 'GET /messages/search';
const DOCUMENTS = 'GET /documents/search';

const hit = (id: string, content: string) => ({ id, content, senderName: 'Bob', channelId: `c-${id}`, channelName: 'général' });

function open(routes: Record<string, Route | unknown>) {
  const instance = fakeInstance(routes);
  const onClose = vi.fn();
  renderAt(instance.client, '/', [
    { path: '/', element: <SearchDialog open onClose={onClose} /> },
    { path: '/channels/:id', element: <p>channel page</p> },
  ]);
  return { ...instance, onClose, field: screen.getByPlaceholderText('Rechercher des messages, fichiers, personnes...') };
}

function type(field: HTMLElement, text: string) {
  fireEvent.change(field, { target: { value: text } });
}

/** Lets the delay run out and every answer land. */
async function settle(ms = 250) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const rows = () => [...document.querySelectorAll('[data-search-row]')].map((r) => r.textContent);
const selectedRow = () => document.querySelector('[aria-selected="true"]')?.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  useAppStore.getState().reset();
  useAppStore.getState().setChannels([
    channel({ id: 'aa', name: 'abc-général' }),
    channel({ id: 'bb', name: 'produit', channelType: 'private' }),
  ]);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('search timing', () => {
  it('asks the server once per kind, for the text left when typing pauses', async () => {
    const s = open({ [PEOPLE]: [], [MESSAGES]: [], [DOCUMENTS]: [] });
    type(s.field, 'ab');
    await settle(200);
    type(s.field, 'abc');
    await settle(249);
    expect(s.requests).toEqual([]);
    await settle(1);
    expect(s.requests.map((r) => r.path).sort()).toEqual([
      '/actors/search?q=abc&include_agents=false',
      '/documents/search?q=abc',
      '/messages/search?q=abc',
    ]);
  });

  it('asks nothing again for spaces added around the same words', async () => {
    const s = open({ [PEOPLE]: [], [MESSAGES]: [], [DOCUMENTS]: [] });
    type(s.field, 'abc');
    await settle();
    type(s.field, ' abc ');
    await settle();
    expect(s.requests).toHaveLength(3);
  });

  it('shows one character as channels only, without asking the server', async () => {
    const s = open({});
    type(s.field, 'p');
    await settle(500);
    expect(s.requests).toEqual([]);
    expect(rows()).toEqual(['produit']);
  });

  // Each kind alike: the answer for "ab" arrives after the one for "abc" and is dropped.
  it.each([
    [PEOPLE, (q: string) => [{ id: `p-${q}`, displayName: `person ${q}`, type: 'User' }]],
    [MESSAGES, (q: string) => [hit(`m-${q}`, `message ${q}`)]],
    [DOCUMENTS, (q: string) => [{ id: `d-${q}`, name: `document ${q}` }]],
  ])('%s: a late answer for an older query is not shown', async (route, answer) => {
    const slow = deferred<unknown>();
    const s = open({
      [route]: (r: { path: string }) => (r.path.includes('q=abc') ? answer('abc') : slow.promise),
    });
    type(s.field, 'ab');
    await settle();
    type(s.field, 'abc');
    await settle();
    expect(rows().some((r) => r?.includes('abc'))).toBe(true);
    slow.resolve(answer('ab'));
    await settle(0);
    expect(rows().some((r) => /\bab\b/.test(r ?? ''))).toBe(false);
    expect(rows().some((r) => r?.includes('person abc') || r?.includes('message abc') || r?.includes('document abc'))).toBe(true);
  });

  it('empties only the group whose request failed', async () => {
    const s = open({ [PEOPLE]: new Failure(500), [MESSAGES]: [hit('m1', 'bonjour')], [DOCUMENTS]: new Failure(422) });
    type(s.field, 'bon');
    await settle();
    expect(rows()).toEqual(['bonjourBob · #général']);
  });
});

describe('keyboard selection', () => {
  it.each([
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 2],
    ['ArrowUp', 0, 3, 0],
    ['ArrowUp', 2, 3, 1],
    ['ArrowDown', 0, 0, 0],
    ['Enter', 1, 3, null],
  ])('%s from %i of %i items selects %s', (key, from, count, to) => {
    expect(moveSelection(key, from, count)).toBe(to);
  });

  it('moves with the arrows, stops at the ends, and Enter opens the message’s channel', async () => {
    const s = open({ [PEOPLE]: [], [MESSAGES]: [hit('m1', 'abc un'), hit('m2', 'abc deux')], [DOCUMENTS]: [] });
    type(s.field, 'abc');
    await settle();
    expect(rows()).toEqual(['abc-général', 'abc unBob · #général', 'abc deuxBob · #général']);
    expect(selectedRow()).toBe('abc-général');
    for (let i = 0; i < 4; i++) fireEvent.keyDown(s.field, { key: 'ArrowDown' });
    expect(selectedRow()).toBe('abc deuxBob · #général');
    fireEvent.keyDown(s.field, { key: 'ArrowUp' });
    // Hovering moves nothing.
    fireEvent.mouseEnter(screen.getByText('abc deux'));
    expect(fireEvent.keyDown(s.field, { key: 'Enter' })).toBe(false);
    expect(s.onClose).toHaveBeenCalledTimes(1);
    expect(currentPath()).toBe('/channels/c-m1');
    expect(readRecentSearches()).toEqual(['abc']);
  });

  it('Enter with no item does nothing; Escape closes', async () => {
    const s = open({ [PEOPLE]: [], [MESSAGES]: [], [DOCUMENTS]: [] });
    type(s.field, 'zz');
    await settle();
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
    fireEvent.keyDown(s.field, { key: 'Enter' });
    expect(s.onClose).not.toHaveBeenCalled();
    expect(currentPath()).toBe('/');
    expect(fireEvent.keyDown(s.field, { key: 'Escape' })).toBe(false);
    expect(s.onClose).toHaveBeenCalledTimes(1);
  });

  it('opens a person through a new direct conversation, and a document on the instance', async () => {
    const open_ = vi.fn();
    vi.stubGlobal('open', open_);
    const s = open({
      [PEOPLE]: [{ id: 'u2', displayName: 'Zoé Martin', type: 'User' }],
      [MESSAGES]: [],
      [DOCUMENTS]: [{ id: 'd1', name: 'Zoé.pdf', path: 'Espace/RH' }],
      'POST /directs': { id: 'dm1', name: 'Zoé Martin', channelType: 'direct' },
    });
    type(s.field, 'zoé');
    await settle();
    fireEvent.click(screen.getByText('Zoé.pdf'));
    expect(open_).toHaveBeenCalledWith('http://instance.test/documents/files/d1', '_blank', 'noopener,noreferrer');
    fireEvent.click(screen.getByText('Zoé Martin'));
    await settle(0);
    expect(s.sent('POST /directs')[0].body).toEqual({ participant_ids: ['u2'] });
    expect(currentPath()).toBe('/channels/dm1');
  });
});

describe('recent searches', () => {
  it.each([
    [['a', 'b'], 'c', ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'b', ['b', 'a', 'c']],
    [['a', 'b', 'c', 'd', 'e'], 'f', ['f', 'a', 'b', 'c', 'd']],
    [['a'], 'a', ['a']],
  ])('%j plus %s gives %j', (list, text, expected) => {
    expect(withRecentSearch(list, text)).toEqual(expected);
  });

  it.each(['not json', '{"a":1}', '"text"', 'null'])('an unreadable value (%s) counts as empty', (stored) => {
    localStorage.setItem('velnix_recent_searches', stored);
    expect(readRecentSearches()).toEqual([]);
  });

  it('lists the stored searches under a blank query; a row fills the field, “Effacer” forgets them', async () => {
    localStorage.setItem('velnix_recent_searches', JSON.stringify(['produit', 'budget']));
    const s = open({});
    expect(screen.getByText('Recherches récentes')).toBeTruthy();
    fireEvent.click(screen.getByText('produit'));
    expect((s.field as HTMLInputElement).value).toBe('produit');
    type(s.field, '');
    fireEvent.click(screen.getByText('Effacer'));
    expect(screen.queryByText('Recherches récentes')).toBeNull();
    expect(localStorage.getItem('velnix_recent_searches')).toBeNull();
  });
});

it.each([
  ['http://instance.test/', 'http://instance.test/documents/files/d1'],
  ['http://instance.test', 'http://instance.test/documents/files/d1'],
  ['', '/documents/files/d1'],
])('the document page of base %s is %s', (base, url) => {
  expect(documentPageUrl(base, 'd1')).toBe(url);
});
