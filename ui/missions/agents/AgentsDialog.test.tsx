import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import type { AgentProfile } from '../../api/types';
import { BASE, deferred, refusal, standIn, type Answer } from '../../navigation/create/instanceStandIn';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { agentExpertise, agentJobTitle, agentSummary, agentToolCount } from './agentPresentation';
import { AgentsDialog } from './AgentsDialog';

const AGENTS = 'GET /actors/agents';
const DIRECTS = 'POST /directs';

let path = '';
function PathProbe() {
  path = useLocation().pathname;
  return null;
}

/** The dialog as the frame holds it: mounted once, opened and closed by a flag. */
function Harness() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        rouvrir
      </button>
      <AgentsDialog open={open} onClose={() => setOpen(false)} />
    </>
  );
}

function show(routes: Record<string, Answer>) {
  const instance = standIn(routes);
  render(
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <MemoryRouter>
        <Harness />
        <PathProbe />
      </MemoryRouter>
    </ApiProvider>,
  );
  return instance;
}

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

const card = (id: string) => document.querySelector(`[data-agent-id="${id}"]`) as HTMLElement;
const startButton = (id: string) => card(id).querySelector('button') as HTMLButtonElement;
const cardIds = () => [...document.querySelectorAll('[data-agent-id]')].map((c) => c.getAttribute('data-agent-id'));
const dialogOpen = () => screen.queryByRole('dialog') !== null;

const agent = (fields: Partial<AgentProfile> & { id: string }): AgentProfile => ({ displayName: `Agent ${fields.id}`, ...fields });

beforeEach(() => {
  useAppStore.getState().reset();
  path = '';
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('what a card says about an agent', () => {
  it.each([
    ['presentation job title over the own one', { jobTitle: 'Assistant', presentation: { jobTitle: 'Juriste' } }, 'Juriste'],
    ['own job title without a presentation one', { jobTitle: 'Assistant', presentation: {} }, 'Assistant'],
    ['nothing when neither', {}, undefined],
  ])('job title: %s', (_, fields, expected) => {
    expect(agentJobTitle(agent({ id: 'a', ...fields }))).toBe(expected);
  });

  it.each([
    [{ presentation: { headline: 'p.h', bio: 'p.b' }, headline: 'h', description: 'd', bio: 'b' }, 'p.h'],
    [{ presentation: { bio: 'p.b' }, headline: 'h', description: 'd', bio: 'b' }, 'h'],
    [{ presentation: { bio: 'p.b' }, description: 'd', bio: 'b' }, 'd'],
    [{ presentation: { bio: 'p.b' }, bio: 'b' }, 'p.b'],
    [{ bio: 'b' }, 'b'],
    [{}, undefined],
  ])('summary of %j is %j', (fields, expected) => {
    expect(agentSummary(agent({ id: 'a', ...fields }))).toBe(expected);
  });

  it.each([
    [{ presentation: { expertise: ['a', 'b'] }, expertise: ['x'] }, ['a', 'b']],
    [{ presentation: {}, expertise: ['x', ' ', 'y'] }, ['x', 'y']],
    [{ expertise: ['1', '2', '3', '4', '5', '6'] }, ['1', '2', '3', '4']],
    [{}, []],
  ])('expertise of %j is %j', (fields, expected) => {
    expect(agentExpertise(agent({ id: 'a', ...fields }))).toEqual(expected);
  });

  it('counts tools, 0 when absent', () => {
    expect(agentToolCount(agent({ id: 'a', tools: [{}, {}, {}] }))).toBe(3);
    expect(agentToolCount(agent({ id: 'a' }))).toBe(0);
  });

  it('draws four chips of six words, the tool count when there are none, and neither with neither', async () => {
    show({
      [AGENTS]: () => [
        agent({ id: 'six', model: 'gpt-4o', expertise: ['un', 'deux', 'trois', 'quatre', 'cinq', 'six'], tools: [{}] }),
        agent({ id: 'tools', tools: [{}, {}, {}] }),
        agent({ id: 'none' }),
      ],
    });
    await settle();
    const chips = (id: string) => [...card(id).querySelectorAll('li')].map((li) => li.textContent);
    expect(chips('six')).toEqual(['un', 'deux', 'trois', 'quatre']);
    expect(card('six').textContent).toContain('gpt-4o');
    expect(card('six').textContent).not.toContain('outils');
    expect(chips('tools')).toEqual([]);
    expect(card('tools').textContent).toContain('3 outils');
    expect(card('none').textContent).toBe('Agent noneDémarrer une conversation');
  });
});

describe('the list', () => {
  it('shows three placeholder rows while loading, then the cards in the order received', async () => {
    const answer = deferred();
    show({ [AGENTS]: () => answer.promise });
    expect(screen.getByText('Agents IA')).toBeTruthy();
    expect(screen.getByText('Mémoire persistante entre les conversations')).toBeTruthy();
    expect(screen.getByTestId('agent-placeholders').children).toHaveLength(3);
    answer.resolve([agent({ id: 'b' }), agent({ id: 'a' })]);
    await settle();
    expect(screen.queryByTestId('agent-placeholders')).toBeNull();
    expect(cardIds()).toEqual(['b', 'a']);
  });

  it('shows "Aucun agent disponible" for an empty list', async () => {
    show({ [AGENTS]: () => [] });
    await settle();
    expect(screen.getByText('Aucun agent disponible')).toBeTruthy();
  });

  it('fetches again on reopening; a failed fetch keeps the list of the previous opening', async () => {
    let calls = 0;
    const s = show({ [AGENTS]: () => (++calls === 1 ? [agent({ id: 'a' }), agent({ id: 'b' })] : refusal(500)) });
    await settle();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(dialogOpen()).toBe(false);
    fireEvent.click(screen.getByText('rouvrir'));
    await settle();
    expect(s.sent(AGENTS)).toHaveLength(2);
    expect(cardIds()).toEqual(['a', 'b']);
  });
});

describe('starting a conversation', () => {
  it('asks for the direct channel with the agent, lists it, closes and opens it', async () => {
    const s = show({ [AGENTS]: () => [agent({ id: 'a' })], [DIRECTS]: () => channel({ id: 'dm-a', channelType: 'direct' }) });
    await settle();
    fireEvent.click(startButton('a'));
    await settle();
    expect(s.sent(DIRECTS).map((r) => r.body)).toEqual([{ participant_ids: ['a'] }]);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['dm-a']);
    expect(dialogOpen()).toBe(false);
    expect(path).toBe('/channels/dm-a');
  });

  it('two quick clicks on two agents start only the first; its button shows "..." until the answer', async () => {
    const answer = deferred();
    const s = show({ [AGENTS]: () => [agent({ id: 'a' }), agent({ id: 'b' })], [DIRECTS]: () => answer.promise });
    await settle();
    fireEvent.click(startButton('a'));
    fireEvent.click(startButton('b'));
    expect(startButton('a').textContent).toBe('...');
    expect(startButton('a').disabled).toBe(true);
    expect(startButton('b').textContent).toBe('Démarrer une conversation');
    answer.resolve(channel({ id: 'dm-a' }));
    await settle();
    expect(s.sent(DIRECTS).map((r) => r.body)).toEqual([{ participant_ids: ['a'] }]);
  });

  it('an answer after the dialog was closed lists the channel without opening it', async () => {
    const answer = deferred();
    show({ [AGENTS]: () => [agent({ id: 'a' })], [DIRECTS]: () => answer.promise });
    await settle();
    fireEvent.click(startButton('a'));
    fireEvent.keyDown(document, { key: 'Escape' });
    answer.resolve(channel({ id: 'dm-a' }));
    await settle();
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['dm-a']);
    expect(path).toBe('/');
  });

  it('a failure shows nothing, keeps the dialog and lets another start go', async () => {
    let calls = 0;
    const s = show({
      [AGENTS]: () => [agent({ id: 'a' }), agent({ id: 'b' })],
      [DIRECTS]: () => (++calls === 1 ? refusal(500) : channel({ id: 'dm-b' })),
    });
    await settle();
    fireEvent.click(startButton('a'));
    await settle();
    expect(dialogOpen()).toBe(true);
    expect(startButton('a').textContent).toBe('Démarrer une conversation');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(useAppStore.getState().channels).toEqual([]);
    fireEvent.click(startButton('b'));
    await settle();
    expect(s.sent(DIRECTS)).toHaveLength(2);
    expect(path).toBe('/channels/dm-b');
  });
});
