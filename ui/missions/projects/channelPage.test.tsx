// The projects in the real channel page, fed by the instance stand-in and a live channel stream.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiProvider } from '../../api/context';
import { ChannelPage } from '../../conversation/channel/ChannelPage';
import { BASE, fakeInstance, type Route } from '../../conversation/channel/fakeInstance';
import { RealtimeContext, type RealtimeContextValue } from '../../realtime/RealtimeProvider';
import { usePresenceStore } from '../../realtime/presenceStore';
import { channel, message } from '../../realtime/testing/fixtures';
import type { Subscription } from '../../realtime/transport';
import { useAppStore } from '../../state/appStore';
import { useProjectActivityStore } from '../../state/projectActivityStore';

/** The session's transport reduced to one scriptable stream per channel. */
function fakeRealtime() {
  const handlers = new Map<string, ((event: unknown) => void)[]>();
  const value = {
    transport: { onReestablished: () => () => {} },
    subscribeToChannel: (channelId: string) => {
      const list: ((event: unknown) => void)[] = [];
      handlers.set(channelId, list);
      return { onReceived: (h: (event: unknown) => void) => list.push(h), perform: () => {}, unsubscribe: () => {} } as unknown as Subscription;
    },
  } as unknown as RealtimeContextValue;
  return { value, deliver: (event: unknown) => act(() => handlers.get('c1')!.forEach((h) => h(event))) };
}

const pending = { id: 'p1', label: 'Refonte du site', status: 'pending_approval', progress: { done: 0, total: 3 } };
const tickets = [
  { id: 't1', title: 'Maquettes', status: 'open', assigneeType: 'agent' },
  { id: 't2', title: 'Valider les textes', status: 'open', assigneeType: 'human' },
  { id: 't3', title: 'Intégration', status: 'open', assigneeType: 'agent', subtasks: [{ id: 's1', title: 'Pages', status: 'open' }] },
];

function openPage(routes: Record<string, Route | unknown> = {}) {
  const instance = fakeInstance({
    'GET /channels/c1': { channel: channel({ id: 'c1', name: 'site', channelType: 'project' }), messages: [message({ id: 'm1', content: 'hello' })], hasMore: false, eventsSeq: 4 },
    'GET /channels/c1/events': { events: [], hasMore: false },
    'GET /channels/c1/active_project': { project: pending, tickets },
    'POST /channels/c1/mark_read': {},
    'POST /channels/c1/approve_project': {},
    'POST /channels/c1/pause_project': {},
    'POST /channels/c1/cancel_project': {},
    ...routes,
  });
  const realtime = fakeRealtime();
  render(
    <ApiProvider client={instance.client} baseUrl={BASE}>
      <RealtimeContext.Provider value={realtime.value}>
        <MemoryRouter>
          <ChannelPage channelId="c1" currentUser={{ id: 'u1', displayName: 'Alice', email: 'a@example.test' }} />
        </MemoryRouter>
      </RealtimeContext.Provider>
    </ApiProvider>,
  );
  let seq = 4;
  const update = (projectStatus: string, done: number, extra: Record<string, unknown> = {}) =>
    realtime.deliver({
      type: 'activity_update',
      seq: ++seq,
      activity: { projectId: 'p1', projectLabel: 'Refonte du site', projectStatus, progress: { done, total: 3 }, ...extra },
    });
  return { ...instance, update };
}

const bar = () => screen.getByTestId('project-bar');

beforeEach(() => {
  useAppStore.getState().reset();
  useProjectActivityStore.getState().reset();
  usePresenceStore.getState().reset();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
});
afterEach(() => vi.useRealTimers());

describe('a project in the channel page', () => {
  it('opens with the active project: bar, dot on "Projets", panel on click, approval sent without local change', async () => {
    const { sent } = openPage();
    await screen.findByText('hello');
    await waitFor(() => expect(bar().getAttribute('data-tone')).toBe('amber'));
    expect(within(screen.getByRole('tab', { name: 'Projets' })).getByTestId('project-dot')).toBeTruthy();
    expect(screen.queryByTestId('project-panel')).toBeNull();

    fireEvent.click(bar());
    const panel = screen.getByTestId('project-panel');
    expect(within(panel).getAllByTestId('ticket-row')).toHaveLength(3);
    fireEvent.click(within(panel).getByRole('button', { name: 'Approuver' }));
    await waitFor(() => expect(sent('POST /channels/c1/approve_project')).toHaveLength(1));
    expect(sent('POST /channels/c1/approve_project')[0].body).toEqual({ project_id: 'p1' });
    // The new state comes from the stream, not from the answer.
    expect(bar().getAttribute('data-tone')).toBe('amber');

    fireEvent.click(bar());
    expect(screen.queryByTestId('project-panel')).toBeNull();
  });

  it('follows the stream: progress and tickets, then completed in green without pulsing', async () => {
    const { update } = openPage();
    await screen.findByText('hello');
    await waitFor(() => expect(bar()).toBeTruthy());
    fireEvent.click(bar());

    update('active', 1, { tickets: [{ ...tickets[0], status: 'done' }, { ...tickets[1], status: 'awaiting_human' }, { ...tickets[2], status: 'in_progress' }] });
    expect(screen.getByTestId('project-bar-count').textContent).toBe('1/3');
    expect(screen.getByTestId('project-bar-percent').textContent).toBe('33%');
    expect(screen.getAllByTestId('ticket-status-label').map((l) => l.textContent)).toEqual(['Terminé', 'En attente']);
    expect(within(screen.getByTestId('project-actions')).getAllByRole('button').map((b) => b.textContent)).toEqual(['Pause', 'Annuler']);

    update('completed', 3);
    expect(bar().getAttribute('data-tone')).toBe('green');
    expect(screen.getByTestId('project-bar-icon').getAttribute('class')).not.toContain('animate-pulse');
    expect(screen.getByTestId('project-bar-percent').textContent).toBe('100%');
    expect(screen.queryByTestId('project-actions')).toBeNull();
  });

  it('"Pause" and "Annuler" of a running project reach the instance; the stream brings the outcome', async () => {
    const { sent, update } = openPage();
    await screen.findByText('hello');
    await waitFor(() => expect(bar()).toBeTruthy());
    fireEvent.click(bar());
    update('in_progress', 1);
    const actions = () => within(screen.getByTestId('project-actions'));
    fireEvent.click(actions().getByRole('button', { name: 'Pause' }));
    await waitFor(() => expect(sent('POST /channels/c1/pause_project').map((r) => r.body)).toEqual([{ project_id: 'p1' }]));
    update('paused', 1);
    fireEvent.click(actions().getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(sent('POST /channels/c1/cancel_project').map((r) => r.body)).toEqual([{ project_id: 'p1' }]));
    expect(sent('POST /channels/c1/reject_project')).toHaveLength(0);
  });

  it('a cancelled project stays 3 s, then its bar and the tab dot go', async () => {
    const { update } = openPage();
    await screen.findByText('hello');
    await waitFor(() => expect(bar()).toBeTruthy());
    vi.useFakeTimers();
    update('cancelled', 1);
    act(() => vi.advanceTimersByTime(2999));
    expect(bar()).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByTestId('project-bar')).toBeNull();
    expect(screen.queryByTestId('project-dot')).toBeNull();
  });

  it('the projects tab shows the active project with its panel and no dot on its own tab', async () => {
    openPage({ 'GET /channels/c1/projects': { activeProject: { ...pending, status: 'active', progress: { done: 2, total: 3 } }, activeTickets: tickets } });
    await screen.findByText('hello');
    fireEvent.click(screen.getByRole('tab', { name: 'Projets' }));
    await screen.findByText('Projet actif');
    expect(screen.getByTestId('active-project-count').textContent).toBe('2/3 tickets');
    expect(screen.queryByTestId('project-dot')).toBeNull();
    expect(screen.queryByTestId('project-bar')).toBeNull();
    expect(within(screen.getByTestId('project-panel')).getAllByTestId('ticket-row')).toHaveLength(3);
  });
});
