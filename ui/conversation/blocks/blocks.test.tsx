import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { MessageBlock } from '../../api/types';
import { BlockList } from './BlockList';
import { EphemeralBotRow } from './EphemeralBotRow';
import { progressPercent, sectionRuns } from './schema';
import type { Interact } from './types';

function show(blocks: MessageBlock[], props: { currentUserId?: string | null; onInteract?: Interact } = {}) {
  return render(<BlockList blocks={blocks} messageId="m1" {...props} />);
}

describe('mention invite', () => {
  it.each([
    [{ type: 'mention_invite', actorName: 'Léa', blockId: 'b1' }, 'Léa'],
    [{ type: 'mention_invite', actor_name: 'Zoé', block_id: 'b1' }, 'Zoé'],
    [{ type: 'mention_invite', block_id: 'b1' }, 'Unknown'],
  ])('names the actor in bold and answers with its block id (%j)', async (block, name) => {
    const onInteract = vi.fn(() => Promise.resolve(true));
    const { container } = show([block], { onInteract });
    expect(container.querySelector('strong')?.textContent).toBe(name);
    expect(container.textContent).toContain(`Vous avez mentionné ${name}, mais cette personne n'est pas dans ce canal.`);
    expect(container.querySelector('[data-icon="user-plus"]')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Ne rien faire' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenCalledWith('m1', 'b1', 'dismiss');
  });
});

describe('actions', () => {
  const block = {
    type: 'actions',
    block_id: 'b2',
    elements: [
      { text: 'Oui', action_id: 'go', style: 'primary' },
      { label: 'Encore', actionId: 'go' },
      { text: 'Non', actionId: 'stop', style: 'danger' },
    ],
  };

  it('stays busy once the server took the answer, with a spinner on every button of the clicked action', async () => {
    const onInteract = vi.fn(() => Promise.resolve(true));
    const { container } = show([block], { onInteract });
    fireEvent.click(screen.getByRole('button', { name: 'Oui' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenCalledWith('m1', 'b2', 'go');
    const buttons = screen.getAllByRole('button') as HTMLButtonElement[];
    expect(buttons.every((b) => b.disabled)).toBe(true);
    expect(container.querySelectorAll('[data-testid="spinner"]')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Non' }));
    expect(onInteract).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['answers false', () => Promise.resolve(false)],
    ['fails', () => Promise.reject(new Error('down'))],
    ['throws', () => {
      throw new Error('down');
    }],
  ])('is busy while waiting, then usable again when the interaction %s', async (_name, outcome) => {
    let settle: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (settle = resolve));
    const onInteract = vi.fn(() => gate.then(outcome));
    const { container } = show([block], { onInteract });
    fireEvent.click(screen.getByRole('button', { name: 'Oui' }));
    await act(async () => {});
    expect((screen.getAllByRole('button') as HTMLButtonElement[]).every((b) => b.disabled)).toBe(true);
    expect(container.querySelectorAll('[data-testid="spinner"]')).toHaveLength(2);
    await act(async () => settle());
    expect((screen.getAllByRole('button') as HTMLButtonElement[]).some((b) => b.disabled)).toBe(false);
    expect(container.querySelector('[data-testid="spinner"]')).toBeNull();
    // The user can try again.
    fireEvent.click(screen.getByRole('button', { name: 'Non' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenLastCalledWith('m1', 'b2', 'stop');
  });

  it('keeps the busy state when the same block is drawn again, and starts fresh for a block put in its place', async () => {
    const onInteract = vi.fn(() => Promise.resolve(true));
    const view = show([block], { onInteract });
    fireEvent.click(screen.getByRole('button', { name: 'Oui' }));
    await act(async () => {});
    const enabled = () => (screen.getAllByRole('button') as HTMLButtonElement[]).map((b) => !b.disabled);
    // The message redrawn with an equal copy of its blocks (e.g. a reaction elsewhere on it).
    view.rerender(<BlockList blocks={[{ ...block }]} messageId="m1" onInteract={onInteract} />);
    expect(enabled()).toEqual([false, false, false]);
    // The server answered with a follow-up question in the same place.
    const followUp = { type: 'actions', block_id: 'b3', elements: [{ text: 'Confirmer', action_id: 'ok' }] };
    view.rerender(<BlockList blocks={[followUp]} messageId="m1" onInteract={onInteract} />);
    expect(enabled()).toEqual([true]);
    fireEvent.click(screen.getByRole('button', { name: 'Confirmer' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenLastCalledWith('m1', 'b3', 'ok');
  });

  it.each([
    ['no interact operation', { ...block }, undefined],
    ['no block id', { ...block, block_id: undefined }, vi.fn()],
  ])('does nothing with %s', (_name, b, onInteract) => {
    const { container } = show([b], { onInteract });
    fireEvent.click(screen.getByRole('button', { name: 'Oui' }));
    expect(container.querySelector('[data-testid="spinner"]')).toBeNull();
    if (onInteract) expect(onInteract).not.toHaveBeenCalled();
  });
});

describe('form', () => {
  const form = {
    type: 'form',
    blockId: 'f1',
    submit_label: 'Envoyer',
    fields: [
      { key: 'title', label: 'Titre', type: 'text', required: true, placeholder: 'Un titre' },
      { name: 'agree', type: 'checkbox', required: true },
      { key: 'kind', type: 'select', options: [{ value: 'a', label: 'Alpha' }] },
      { key: 'notes', type: 'textarea' },
      { key: 'when', type: 'date' },
      { key: 'odd', type: 'slider' },
    ],
  };

  it('requires an empty text field, clears the error on typing, sends every value and stays submitted once taken', async () => {
    const onInteract = vi.fn(() => Promise.resolve(true));
    const { container } = show([form], { onInteract });
    fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
    expect(screen.getByText('Ce champ est requis')).toBeTruthy();
    expect(onInteract).not.toHaveBeenCalled();

    fireEvent.change(screen.getByPlaceholderText('Un titre'), { target: { value: 'Rapport' } });
    expect(screen.queryByText('Ce champ est requis')).toBeNull();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'a' } });
    fireEvent.change(container.querySelector('input[type="date"]')!, { target: { value: '2026-12-15' } });
    fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenCalledWith('m1', 'f1', 'submit', {
      title: 'Rapport',
      agree: false,
      kind: 'a',
      notes: '',
      when: '2026-12-15',
      odd: '',
    });
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(true);
    expect(container.querySelector('[data-testid="spinner"]')).not.toBeNull();
    expect((screen.getByPlaceholderText('Un titre') as HTMLInputElement).disabled).toBe(true);
    fireEvent.submit(container.querySelector('form')!);
    expect(onInteract).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['answers false', () => Promise.resolve(false)],
    ['fails', () => Promise.reject(new Error('refused'))],
  ])('gives the form back with its values when the interaction %s', async (_name, outcome) => {
    const onInteract = vi.fn(outcome);
    const { container } = show([form], { onInteract });
    fireEvent.change(screen.getByPlaceholderText('Un titre'), { target: { value: 'Rapport' } });
    fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
    await act(async () => {});
    expect(onInteract).toHaveBeenCalledTimes(1);
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(false);
    expect(container.querySelector('[data-testid="spinner"]')).toBeNull();
    const title = screen.getByPlaceholderText('Un titre') as HTMLInputElement;
    expect([title.disabled, title.value]).toEqual([false, 'Rapport']);
    fireEvent.submit(container.querySelector('form')!);
    await act(async () => {});
    expect(onInteract).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['another user', 'u2', true],
    ['the same user', 'u1', false],
    ['no known user (mission view)', null, false],
  ])('meant for u1, seen by %s', (_name, currentUserId, hidden) => {
    const { container } = show([{ ...form, visibleTo: 'u1' }], { currentUserId });
    expect(container.textContent?.includes('Action en attente de validation')).toBe(hidden);
    expect(container.querySelector('form') === null).toBe(hidden);
  });

  it('uses the default submit label and "—" for a select without placeholder', () => {
    show([{ type: 'form', block_id: 'f', fields: [{ key: 'k', type: 'select', options: [] }] }]);
    expect(screen.getByRole('button', { name: 'Soumettre' })).toBeTruthy();
    expect(screen.getByRole('option').textContent).toBe('—');
  });
});

describe('display blocks', () => {
  it.each([
    [1, 3, '1/3 — 33%', '33%'],
    [2, 0, '2/0 — 0%', '0%'],
    [5, 4, '5/4 — 125%', '100%'],
  ])('progress %i of %i', (done, total, label, width) => {
    const { container } = show([{ type: 'progress', done, total }]);
    expect(container.textContent).toBe(label);
    expect((container.querySelector('[role="progressbar"]') as HTMLElement).style.width).toBe(width);
  });

  it('skips unknown blocks and sections without text, draws the rest in order', () => {
    const { container } = show([
      { type: 'header', text: 'Titre' },
      { type: 'mystery', text: 'x' },
      { type: 'section', text: '', fields: [{ text: 'tag' }] },
      { type: 'section', text: 'Build **ok** *vite*', icon: 'check-circle', fields: [{ label: 'v2' }] },
      { type: 'divider' },
      { type: 'context', elements: [{ text: 'note', icon: 'eye' }, { text: 'sans', icon: 'nope' }] },
    ]);
    expect([...container.querySelectorAll('[data-block]')].map((el) => el.getAttribute('data-block'))).toEqual([
      'header',
      'section',
      'divider',
      'context',
    ]);
    expect(container.textContent).not.toContain('tag');
    expect(container.querySelector('strong')?.textContent).toBe('ok');
    expect(container.querySelector('em')?.textContent).toBe('vite');
    expect([...container.querySelectorAll('[data-icon]')].map((el) => el.getAttribute('data-icon'))).toEqual(['check-circle', 'eye']);
  });

  it('opens a collapsible on click and renders its markup', () => {
    const { container } = show([{ type: 'collapsible', title: 'Détails', content: '**gras**' }]);
    expect(container.textContent).toBe('Détails');
    fireEvent.click(screen.getByRole('button', { name: 'Détails' }));
    expect(container.querySelector('strong')?.textContent).toBe('gras');
  });

  it.each([
    ['**a** *b* c', [['a', 'strong'], [' ', 'plain'], ['b', 'em'], [' c', 'plain']]],
    ['***x***', [['*x', 'strong'], ['*', 'plain']]],
    ['a * b', [['a * b', 'plain']]],
  ])('section emphasis of %j', (source, runs) => {
    expect(sectionRuns(source).map((r) => [r.text, r.style])).toEqual(runs);
  });

  it('computes the percentage', () => {
    expect([progressPercent(1, 3), progressPercent(2, 3), progressPercent(1, 0), progressPercent(1, -1)]).toEqual([33, 67, 0, 0]);
  });
});

describe('ephemeral bot row', () => {
  it('shows the bot, the time and the addressee notice', () => {
    const createdAt = new Date(2026, 0, 2, 9, 5).toISOString();
    const { container } = render(
      <EphemeralBotRow messageId="m" createdAt={createdAt} visibleTo="u1" blocks={[{ type: 'header', text: 'Salut' }]} />,
    );
    expect(container.textContent).toContain('velnixBot');
    expect(container.textContent).toMatch(/09.05/);
    expect(container.textContent).toContain('Visible par vous seulement');
    expect(container.textContent).toContain('Salut');
  });
});
