import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgentProfile } from '../../api/types';
import { channel } from '../../realtime/testing/fixtures';
import { useAppStore } from '../../state/appStore';
import { currentPath, deferred, refusal, renderWithInstance, standIn, type Answer } from './instanceStandIn';
import { NewProjectDialog } from './NewProjectDialog';

const AGENTS = 'GET /actors/agents';
const CREATE = 'POST /project_channels';

const ARIA: AgentProfile = {
  id: 'a1',
  displayName: 'Aria',
  jobTitle: 'Assistante',
  presentation: { jobTitle: 'Juriste', headline: 'Rédige vos contrats', expertise: ['Baux', '', 'Contrats', 'RGPD', 'Droit social'] },
};
const ORION: AgentProfile = { id: 'a2', displayName: 'Orion', description: 'Analyse des données' };

function open(routes: Record<string, Answer>) {
  const instance = standIn(routes);
  const onClose = vi.fn();
  renderWithInstance(instance.client, <NewProjectDialog onClose={onClose} />);
  return {
    ...instance,
    onClose,
    name: screen.getByPlaceholderText('Ex : Bail commercial - 12 rue de la Paix'),
    description: screen.getByPlaceholderText('Ex : Je dois rédiger un bail commercial pour un local au 12 rue de la Paix...'),
    createButton: () => screen.getByRole('button', { name: /^(Créer le projet|\.\.\.)$/ }),
  };
}

const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });
const chosenAgent = () => document.querySelector('[role="radio"][aria-checked="true"]')?.getAttribute('data-agent-id') ?? null;

async function settle() {
  await act(async () => {
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
  });
}

beforeEach(() => {
  useAppStore.getState().reset();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('agents', () => {
  it('shows "..." while loading, then the rows with presentation first and three expertise items', async () => {
    const answer = deferred();
    open({ [AGENTS]: () => answer.promise });
    expect(screen.getByText('...')).toBeTruthy();
    answer.resolve([ARIA, ORION]);
    await settle();
    const aria = document.querySelector('[data-agent-id="a1"]')!;
    expect(aria.textContent).toContain('Juriste');
    expect(aria.textContent).not.toContain('Assistante');
    expect(aria.textContent).toContain('Rédige vos contrats');
    expect(aria.textContent).toContain('Baux · Contrats · RGPD');
    expect(aria.textContent).not.toContain('Droit social');
    expect(document.querySelector('[data-agent-id="a2"]')!.textContent).toContain('Analyse des données');
    expect(chosenAgent()).toBeNull();
  });

  it('chooses the only agent at once', async () => {
    const d = open({ [AGENTS]: () => [ORION], [CREATE]: () => channel({ id: 'p1' }) });
    await settle();
    expect(chosenAgent()).toBe('a2');
    type(d.name, 'Bail');
    type(d.description, 'Un bail');
    expect(d.createButton()).toHaveProperty('disabled', false);
  });

  it.each([
    ['an empty list', () => []],
    ['a failure', () => refusal(500)],
  ])('shows "Aucun agent disponible" for %s', async (_, answer) => {
    const d = open({ [AGENTS]: answer });
    await settle();
    expect(screen.getByText('Aucun agent disponible')).toBeTruthy();
    type(d.name, 'Bail');
    type(d.description, 'Un bail');
    expect(d.createButton()).toHaveProperty('disabled', true);
  });
});

describe('creating a project', () => {
  it.each([
    ['no agent chosen', '', 'Bail', 'Un bail'],
    ['a blank name', 'a1', '  ', 'Un bail'],
    ['a blank description', 'a1', 'Bail', ' \n '],
  ])('stays inert with %s', async (_, agent, name, description) => {
    const d = open({ [AGENTS]: () => [ARIA, ORION], [CREATE]: () => channel({ id: 'p1' }) });
    await settle();
    if (agent) fireEvent.click(document.querySelector(`[data-agent-id="${agent}"]`)!);
    type(d.name, name);
    type(d.description, description);
    expect(d.createButton()).toHaveProperty('disabled', true);
    fireEvent.click(d.createButton());
    await settle();
    expect(d.sent(CREATE)).toEqual([]);
  });

  it('sends the trimmed texts and the chosen agent, lists the channel, closes and opens it', async () => {
    const answer = deferred();
    const d = open({ [AGENTS]: () => [ARIA, ORION], [CREATE]: () => answer.promise });
    await settle();
    fireEvent.click(document.querySelector('[data-agent-id="a1"]')!);
    type(d.name, ' Bail commercial ');
    type(d.description, ' Un bail au 12 rue de la Paix ');
    fireEvent.click(d.createButton());
    fireEvent.click(d.createButton());
    expect(d.createButton().textContent).toBe('...');
    answer.resolve(channel({ id: 'p1', channelType: 'project' }));
    await settle();
    expect(d.sent(CREATE).map((r) => r.body)).toEqual([
      { name: 'Bail commercial', description: 'Un bail au 12 rue de la Paix', agent_id: 'a1' },
    ]);
    expect(useAppStore.getState().channels.map((c) => c.id)).toEqual(['p1']);
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(currentPath()).toBe('/channels/p1');
  });

  it.each([
    [() => refusal(422, 'Le nom du projet est trop long'), 'Le nom du projet est trop long'],
    [() => Promise.reject(new Error('')), 'Erreur lors de la création'],
  ])('a failure shows its text and keeps what was entered', async (failure, shown) => {
    const d = open({ [AGENTS]: () => [ARIA, ORION], [CREATE]: failure });
    await settle();
    fireEvent.click(document.querySelector('[data-agent-id="a2"]')!);
    type(d.name, 'Bail');
    type(d.description, 'Un bail');
    fireEvent.click(d.createButton());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(d.onClose).not.toHaveBeenCalled();
    expect(d.name).toHaveProperty('value', 'Bail');
    expect(d.description).toHaveProperty('value', 'Un bail');
    expect(chosenAgent()).toBe('a2');
    expect(d.createButton().textContent).toBe('Créer le projet');
  });
});
