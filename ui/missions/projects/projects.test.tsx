import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Message, Ticket } from '../../api/types';
import { MessageBlocks } from '../../conversation/blocks/channelSlots';
import { BASE, deferred, Failure, fakeInstance } from '../../conversation/channel/fakeInstance';
import { MessageItem } from '../../conversation/messageList/MessageItem';
import { ApiProvider } from '../../api/context';
import { useProjectActivityStore, type ProjectSummary } from '../../state/projectActivityStore';
import { ProjectBar } from './ProjectBar';
import { ProjectPanel } from './ProjectPanel';
import { ProjectsTab } from './ProjectsTab';

const C = 'c1';

function project(fields: Partial<ProjectSummary> = {}): ProjectSummary {
  return { id: 'p1', label: 'Refonte du site', status: 'active', progress: { done: 3, total: 7 }, ...fields };
}

function ticket(id: string, fields: Partial<Ticket> = {}): Ticket {
  return { id, title: `Ticket ${id}`, status: 'open', assigneeType: 'agent', ...fields };
}

function store(p: ProjectSummary | null, tickets: Ticket[] = []) {
  act(() => {
    if (p) useProjectActivityStore.getState().setActivity(C, p, tickets);
    else useProjectActivityStore.getState().clearActivity(C);
  });
}

beforeEach(() => useProjectActivityStore.getState().reset());
afterEach(() => vi.useRealTimers());

describe('project bar', () => {
  it.each([
    // status, progress, tone, icon, pulses, right-hand text
    ['pending_approval', { done: 0, total: 4 }, 'amber', 'clock', true, "En attente d'approbation"],
    ['active', { done: 3, total: 7 }, 'indigo', 'zap', true, '3/7 43%'],
    ['paused', { done: 1, total: 3 }, 'indigo', 'zap', true, '1/3 33%'],
    ['in_progress', { done: 0, total: 0 }, 'indigo', 'zap', true, '0/0 0%'],
    ['completed', { done: 5, total: 5 }, 'green', 'zap', false, '5/5 100%'],
    ['failed', { done: 2, total: 5 }, 'indigo', 'zap', true, '2/5 40%'],
  ])('%s with %o: %s, %s icon, pulsing %s, "%s"', (status, progress, tone, icon, pulses, right) => {
    store(project({ status, progress }));
    render(<ProjectBar channelId={C} expanded={false} onToggle={() => {}} />);
    const bar = screen.getByTestId('project-bar');
    expect(bar.getAttribute('data-tone')).toBe(tone);
    expect(bar.className).toContain(`text-${tone}-700`);
    const iconEl = screen.getByTestId('project-bar-icon');
    expect(iconEl.getAttribute('data-icon')).toBe(icon);
    expect(iconEl.getAttribute('class')).toContain(pulses ? 'animate-pulse' : 'h-4');
    if (!pulses) expect(iconEl.getAttribute('class')).not.toContain('animate-pulse');
    expect(within(bar).getByText('Refonte du site')).toBeTruthy();
    if (status === 'pending_approval') {
      expect(within(bar).getByText(right)).toBeTruthy();
      expect(screen.queryByTestId('project-bar-fill')).toBeNull();
    } else {
      const [count, percent] = right.split(' ');
      expect(screen.getByTestId('project-bar-count').textContent).toBe(count);
      expect(screen.getByTestId('project-bar-percent').textContent).toBe(percent);
      expect(screen.getByTestId('project-bar-fill').style.width).toBe(percent);
      expect(screen.getByTestId('project-bar-fill').className).toContain(`bg-${tone}-500`);
    }
  });

  it('points its chevron down while the panel is open, right while closed, and toggles on click', () => {
    store(project());
    const onToggle = vi.fn();
    const { rerender } = render(<ProjectBar channelId={C} expanded={false} onToggle={onToggle} />);
    expect(screen.getByTestId('project-bar-chevron').getAttribute('data-direction')).toBe('right');
    fireEvent.click(screen.getByTestId('project-bar'));
    expect(onToggle).toHaveBeenCalledTimes(1);
    rerender(<ProjectBar channelId={C} expanded onToggle={onToggle} />);
    expect(screen.getByTestId('project-bar-chevron').getAttribute('data-direction')).toBe('down');
  });

  it('is not drawn without a project for the channel', () => {
    render(<ProjectBar channelId={C} expanded={false} onToggle={() => {}} />);
    expect(screen.queryByTestId('project-bar')).toBeNull();
  });
});

describe('ticket panel', () => {
  const APPROVAL = [
    ['Approuver', 'green', 'approve'],
    ['Modifier', 'amber', 'modify'],
    ['Annuler', 'red', 'reject'],
  ];
  const RUNNING = [
    ['Pause', 'grey', 'pause'],
    ['Annuler', 'red', 'cancel'],
  ];
  it.each([
    ['pending_approval', 'amber', APPROVAL],
    ['active', 'plain', RUNNING],
    ['in_progress', 'plain', RUNNING],
    ['open', 'plain', RUNNING],
    ['paused', 'plain', RUNNING],
    ['something_new', 'plain', RUNNING],
    ['completed', 'plain', []],
    ['failed', 'plain', []],
    ['archived', 'plain', []],
    ['done', 'plain', []],
    ['cancelled', 'plain', []],
  ])('%s: %s frame, buttons %j', (status, frame, buttons) => {
    store(project({ status }), [ticket('t1')]);
    const onProjectAction = vi.fn();
    render(<ProjectPanel channelId={C} onProjectAction={onProjectAction} />);
    expect(screen.getByTestId('project-panel').getAttribute('data-frame')).toBe(frame);
    const row = screen.queryByTestId('project-actions');
    const drawn = row ? within(row).getAllByRole('button') : [];
    expect(drawn.map((b) => [b.textContent, b.getAttribute('data-tone')])).toEqual(buttons.map(([name, tone]) => [name, tone]));
    drawn.forEach((b) => fireEvent.click(b));
    expect(onProjectAction.mock.calls).toEqual(buttons.map(([, , kind]) => [kind, 'p1']));
  });

  it.each([
    // status, icon colour, label
    ['done', 'text-green-600', 'Terminé'],
    ['in_progress', 'text-indigo-600', 'En cours'],
    ['awaiting_human', 'text-amber-600', 'En attente'],
    ['failed', 'text-red-600', 'Échoué'],
    ['blocked', 'text-amber-600', 'Bloqué'],
    ['open', 'text-gray-400', ''],
    ['queued', 'text-gray-400', 'queued'],
  ])('a ticket in %s: %s icon, label "%s"', (status, colour, label) => {
    store(project(), [ticket('t1', { status })]);
    render(<ProjectPanel channelId={C} onProjectAction={() => {}} />);
    expect(screen.getByTestId('ticket-status-icon').getAttribute('class')).toContain(colour);
    expect(screen.getByTestId('ticket-status-label').textContent).toBe(label);
    const title = screen.getByText('Ticket t1');
    expect(title.className.includes('text-indigo-700')).toBe(status === 'in_progress');
  });

  it('draws an amber person for a human ticket and an indigo bot for the agent', () => {
    store(project(), [ticket('t1', { assigneeType: 'human' }), ticket('t2', { assigneeType: 'agent-42' })]);
    render(<ProjectPanel channelId={C} onProjectAction={() => {}} />);
    const icons = screen.getAllByTestId('ticket-assignee');
    expect(icons.map((i) => [i.getAttribute('data-assignee'), i.getAttribute('class')?.match(/text-(\w+)-600/)?.[1]])).toEqual([
      ['human', 'amber'],
      ['agent', 'indigo'],
    ]);
  });

  it('counts finished sub-tickets and unfolds them on click', () => {
    const subtasks = [
      { id: 's1', title: 'Maquettes', status: 'done' },
      { id: 's2', title: 'Intégration', status: 'in_progress' },
      { id: 's3', title: 'Relecture', status: 'open' },
    ];
    store(project(), [ticket('t1', { subtasks }), ticket('t2', { subtasks: [] })]);
    render(<ProjectPanel channelId={C} onProjectAction={() => {}} />);
    const [withSubs, without] = screen.getAllByTestId('ticket-row');
    expect(within(withSubs).getByTestId('subtask-count').textContent).toBe('1/3');
    // An empty sub-ticket list counts as none: the status label, no toggle.
    expect(within(without).queryByTestId('subtask-count')).toBeNull();
    expect(within(without).queryByRole('button')).toBeNull();
    expect(screen.queryByText('Maquettes')).toBeNull();
    fireEvent.click(within(withSubs).getByRole('button'));
    const list = within(withSubs).getByTestId('subtasks');
    expect(within(list).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['MaquettesTerminé', 'IntégrationEn cours', 'Relecture']);
    fireEvent.click(within(withSubs).getByRole('button'));
    expect(screen.queryByText('Maquettes')).toBeNull();
  });
});

describe('projects tab', () => {
  function openTab(routes: Record<string, unknown>, channelId = C) {
    const instance = fakeInstance(routes);
    const tab = (id: string) => (
      <ApiProvider client={instance.client} baseUrl={BASE}>
        <ProjectsTab channelId={id} onProjectAction={() => {}} />
      </ApiProvider>
    );
    const view = render(tab(channelId));
    return { ...instance, switchTo: (id: string) => view.rerender(tab(id)) };
  }

  it('shows "..." while loading, then "Aucun projet" when there is none', async () => {
    const answer = deferred<unknown>();
    openTab({ 'GET /channels/c1/projects': () => answer.promise });
    expect(screen.getByText('...')).toBeTruthy();
    await act(async () => answer.resolve({}));
    expect(screen.getByText('Aucun projet')).toBeTruthy();
  });

  it('puts the active project into the store and lists the finished ones with their dates', async () => {
    const completedAt = '2026-03-04T10:00:00.000Z';
    openTab({
      'GET /channels/c1/projects': {
        activeProject: { id: 'p9', label: 'Audit', status: 'paused', progress: { done: 2, total: 5 } },
        activeTickets: [ticket('t1', { status: 'done' })],
        completedProjects: [
          { id: 'p1', label: 'Lancement', status: 'completed', progress: { done: 4, total: 4 }, completedAt },
          { id: 'p2', label: 'Migration', status: 'failed', progress: { done: 1, total: 6 }, completedAt },
        ],
      },
    });
    await screen.findByText('Projet actif');
    expect(useProjectActivityStore.getState().projects.c1?.id).toBe('p9');
    expect(useProjectActivityStore.getState().tickets.p9?.map((t) => t.id)).toEqual(['t1']);
    const badge = screen.getByTestId('project-status-badge');
    expect([badge.textContent, badge.getAttribute('data-tone')]).toEqual(['En pause', 'grey']);
    expect(screen.getByTestId('active-project-count').textContent).toBe('2/5 tickets');
    expect(within(screen.getByTestId('project-actions')).getAllByRole('button').map((b) => b.textContent)).toEqual(['Pause', 'Annuler']);
    expect(screen.getByText('Projets terminés')).toBeTruthy();
    const date = new Intl.DateTimeFormat(undefined, { dateStyle: 'short' }).format(new Date(completedAt));
    const cards = screen.getAllByTestId('completed-project');
    expect(cards.map((c) => [c.querySelector('[data-outcome]')?.getAttribute('data-outcome'), c.textContent])).toEqual([
      ['completed', `Lancement4/4 · ${date}`],
      ['failed', `Migration1/6 · ${date}`],
    ]);
  });

  it.each([
    ['pending_approval', 'En attente', 'amber'],
    ['active', 'En cours', 'indigo'],
    ['open', 'open', 'indigo'],
    ['completed', 'Terminé', 'green'],
    ['failed', 'Échoué', 'red'],
    ['archived', 'Archivé', 'grey'],
    ['on_hold', 'on_hold', 'grey'],
  ])('badge of a project in %s: "%s", %s', async (status, label, tone) => {
    openTab({ 'GET /channels/c1/projects': { activeProject: { id: 'p1', label: 'X', status, progress: { done: 0, total: 0 } } } });
    const badge = await screen.findByTestId('project-status-badge');
    expect([badge.textContent, badge.getAttribute('data-tone')]).toEqual([label, tone]);
  });

  it('logs a failed fetch, keeps the store and shows what the store holds', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    store(project({ label: 'Déjà connu' }));
    openTab({ 'GET /channels/c1/projects': new Failure(500) });
    await screen.findByText('Déjà connu');
    expect(log).toHaveBeenCalledWith('[ChannelProjects] Failed to fetch projects:', expect.anything());
    expect(useProjectActivityStore.getState().projects.c1?.label).toBe('Déjà connu');
  });

  it('fetches again for another channel and drops the late answer of the previous one', async () => {
    const first = deferred<unknown>();
    const { sent, switchTo } = openTab({
      'GET /channels/c1/projects': () => first.promise,
      'GET /channels/c2/projects': { completedProjects: [{ id: 'q1', label: 'Projet de c2', status: 'completed', progress: { done: 1, total: 1 } }] },
    });
    switchTo('c2');
    await screen.findByText('Projet de c2');
    await act(async () => first.resolve({ completedProjects: [{ id: 'x', label: 'Projet de c1', status: 'completed' }] }));
    expect(screen.queryByText('Projet de c1')).toBeNull();
    expect(screen.getByText('Projet de c2')).toBeTruthy();
    expect(sent('GET /channels/c2/projects')).toHaveLength(1);
  });
});

describe('project plan message', () => {
  const block = { type: 'actions', block_id: 'b1', elements: [{ text: 'Valider le plan', action_id: 'ok' }] };
  function item(message: Message) {
    const ops = { onToggleReaction: vi.fn(), onEdit: vi.fn(), onDelete: vi.fn(), onPin: vi.fn(), onRetry: vi.fn(), onDiscard: vi.fn() };
    return render(
      <MessageItem
        message={message}
        grouped={false}
        currentUserId="u1"
        editing={false}
        setEditingId={() => {}}
        operations={ops}
        slots={{ renderBlocks: (m) => <MessageBlocks message={m} onInteract={async () => true} /> }}
      />,
    );
  }
  const base: Message = {
    id: 'm1',
    channelId: C,
    senderId: 'a1',
    senderName: 'Planificateur',
    senderActorType: 'bot',
    content: 'Voici le plan proposé',
    messageType: 'agent_response',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: '2026-01-01T10:00:00.000Z',
    reactions: [],
    attachments: [],
    blocks: [block],
  };

  it.each([
    ['a plan message shows its text without its blocks', { type: 'project_plan' }, false],
    ['another agent message shows its blocks', { type: 'other' }, true],
  ])('%s', (_name, metadata, blocksShown) => {
    item({ ...base, metadata });
    expect(screen.getByText('Voici le plan proposé')).toBeTruthy();
    expect(Boolean(screen.queryByRole('button', { name: 'Valider le plan' }))).toBe(blocksShown);
  });
});
