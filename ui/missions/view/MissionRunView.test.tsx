import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { Failure, deferred, type Request } from '../../conversation/channel/fakeInstance';
import type { MirrorEvent } from '../../conversation/channel/missionFeeds';
import { existingAttachment } from '../../conversation/composer/attachments';
import { changeAttachments, composerSession, resetComposerSessions } from '../../conversation/composer/composerSessions';
import type { DocumentSummary } from '../../api/types';
import { draftKey } from '../../session/storageKeys';
import { editorIn, installLayoutShims } from '../../conversation/composer/testSupport';
import { useAppStore } from '../../state/appStore';
import { dayLabel } from '../display';
import type { MissionEvent } from '../types';
import { FLIGHT_PANEL_KEY } from './flightPanelSetting';
import { TEXT_REQUIRED } from './MissionComposer';
import { ME, openMission, streamOf } from './testFixture';

beforeAll(installLayoutShims);

beforeEach(() => {
  localStorage.clear();
  resetComposerSessions();
  useAppStore.setState({ drafts: {} });
  window.innerWidth = 1024;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const STREAM = 'GET /missions/x1/stream';
const header = () => document.querySelector('[data-mission-header]') as HTMLElement;
const pill = () => document.querySelector('[data-status-pill]') as HTMLElement;

describe('status header', () => {
  it.each<[string, string | null, { label: string; spinner: boolean; cancel: boolean; wake: boolean; badge?: string }]>([
    ['no status yet', null, { label: '…', spinner: true, cancel: true, wake: false }],
    ['running', 'running', { label: 'En cours', spinner: true, cancel: true, wake: false }],
    ['waiting for the user', 'needs_input', { label: 'En attente de vous', spinner: false, cancel: true, wake: false }],
    ['done', 'done', { label: 'Terminé', spinner: false, cancel: false, wake: true, badge: 'Hors ligne' }],
    ['failed', 'failed', { label: 'Échec', spinner: false, cancel: false, wake: true, badge: 'Hors ligne' }],
  ])('%s', async (_case, status, expected) => {
    await openMission({ [STREAM]: streamOf(status, []) });
    expect(within(header()).getByText('Mission · Atlas')).toBeTruthy();
    expect(pill().textContent).toBe(expected.label);
    expect(within(pill()).queryByTestId('spinner') !== null).toBe(expected.spinner);
    expect(within(pill()).queryByTestId('dot') !== null).toBe(!expected.spinner);
    expect(screen.queryByRole('button', { name: 'Annuler' }) !== null).toBe(expected.cancel);
    expect(screen.queryByRole('button', { name: 'Réveiller' }) !== null).toBe(expected.wake);
    if (expected.badge) expect(within(header()).getByText(expected.badge)).toBeTruthy();
  });

  it('shows "● live" once the run connects, and counts tools and events', async () => {
    const events = [{ type: 'tool', seq: 1, name: 'Read' }, { type: 'thinking', seq: 2, text: 'hmm' }];
    const { live } = await openMission({ [STREAM]: streamOf('running', events) });
    expect(within(header()).queryByText('● live')).toBeNull();
    live()!.state('connected');
    expect(within(header()).getByText('● live')).toBeTruthy();
    expect(within(header()).getByTitle("Appels d'outils").textContent).toBe('1');
    await live()!.send({ type: 'tool', seq: 3, name: 'Grep' });
    expect(within(header()).getByTitle("Appels d'outils").textContent).toBe('2');
    expect(within(header()).getByTitle('Événements du run').textContent).toBe('3');
  });

  it('cancels an active mission', async () => {
    const { sent } = await openMission({ [STREAM]: streamOf('running', []), 'POST /missions/x1/cancel': {} });
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    await waitFor(() => expect(pill().textContent).toBe('Annulé'));
    expect(sent('POST /missions/x1/cancel')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Réveiller' })).toBeTruthy();
  });
});

describe('errors in the activity', () => {
  const events: MissionEvent[] = [
    { type: 'tool', seq: 1, name: 'Read', input: 'ls -la' },
    { type: 'tool_result', seq: 2, summary: 'Fichier absent', is_error: true },
    { type: 'tool', seq: 3, name: 'Grep' },
    { type: 'tool_result', seq: 4, summary: 'Délai dépassé', is_error: true },
    { type: 'tool_result', seq: 5, summary: 'ok' },
  ];

  it('the header’s error count opens the collapsed panel on the activity, errors only', async () => {
    localStorage.setItem(FLIGHT_PANEL_KEY, '1');
    await openMission({ [STREAM]: streamOf('running', events) });
    expect(document.querySelector('[data-flight-panel]')!.getAttribute('data-flight-panel')).toBe('collapsed');
    const button = within(header()).getByTitle("Voir le détail des erreurs dans l'Activité");
    expect(button.textContent).toBe('2 en erreur');
    fireEvent.click(button);
    expect(document.querySelector('[data-flight-panel]')!.getAttribute('data-flight-panel')).toBe('expanded');
    expect(localStorage.getItem(FLIGHT_PANEL_KEY)).toBe('0');
    const box = screen.getByRole('checkbox', { name: 'Erreurs seulement' }) as HTMLInputElement;
    expect(box.checked).toBe(true);
    const feed = document.querySelector('[data-activity-feed]') as HTMLElement;
    expect([...feed.querySelectorAll('[data-feed-row]')].map((row) => row.textContent)).toEqual([
      'Résultat (erreur)',
      'Résultat (erreur)',
    ]);
    fireEvent.click(box);
    expect(feed.querySelectorAll('[data-feed-row]')).toHaveLength(5);
  });

  it('shows a tool input that is not JSON as it came, once its row is opened', async () => {
    await openMission({ [STREAM]: streamOf('running', events) });
    fireEvent.click(screen.getByRole('button', { name: /^Activité/ }));
    const row = document.querySelector('[data-feed-row="tool"]') as HTMLElement;
    expect(within(row).queryByText('ls -la')).toBeNull();
    fireEvent.click(within(row).getByRole('button'));
    expect(row.querySelector('[data-feed-body]')!.textContent).toBe('ls -la');
  });
});

describe('flight panel', () => {
  it('remembers being collapsed and expanded', async () => {
    await openMission({ [STREAM]: streamOf('running', []) });
    fireEvent.click(screen.getByRole('button', { name: 'Réduire le panneau' }));
    expect(localStorage.getItem(FLIGHT_PANEL_KEY)).toBe('1');
    expect(screen.queryByText('Panneau de vol')).toBeNull();
    const expand = screen.getByRole('button', { name: 'Afficher le panneau' });
    expect(expand.getAttribute('title')).toBe('Afficher le panneau (Plan, Livrables, Activité)');
    fireEvent.click(expand);
    expect(localStorage.getItem(FLIGHT_PANEL_KEY)).toBe('0');
    expect(screen.getByText('Panneau de vol')).toBeTruthy();
  });

  it('shows the plan, telemetry, sub-agents and the current activity', async () => {
    const events: MissionEvent[] = [
      { type: 'todos', seq: 1, todos: [
        { content: 'Lire', status: 'completed' },
        { content: 'Écrire', activeForm: 'Écrit le rapport', status: 'in_progress' },
        { content: 'Relire', status: 'pending' },
      ] },
      { type: 'subagent', seq: 2, tool_use_id: 's1', description: 'Explorer', subagent_type: 'explorer' },
      { type: 'tool', seq: 3, name: 'Read', parent_tool_use_id: 's1' },
      { type: 'metrics', seq: 4, duration_ms: 3_725_000, active_ms: 61_000, num_turns: 12, input_tokens: 950, output_tokens: 12, cache_read_tokens: 500 },
    ];
    await openMission({ [STREAM]: streamOf('running', events) });
    const plan = document.querySelector('[data-plan]') as HTMLElement;
    expect(plan.querySelector('[data-plan-count]')!.textContent).toBe('1/3');
    expect(plan.querySelector('[data-progress]')!.getAttribute('data-progress')).toBe('33');
    expect(within(plan).getByText('Écrit le rapport').className).toContain('font-bold');
    const telemetry = document.querySelector('[data-telemetry]') as HTMLElement;
    expect(telemetry.textContent).toContain('Durée1 h 2 min');
    expect(telemetry.textContent).toContain('Temps actif1 min 1 s');
    expect(telemetry.textContent).toContain('Tours12');
    expect(telemetry.textContent).toContain('Tokens E / S950 / 12');
    expect(telemetry.textContent).toContain('Cache : 500 lus');
    expect(telemetry.textContent).not.toContain('écrits');
    expect(telemetry.textContent).toContain("1 appel d'outil");
    expect(telemetry.textContent).toContain('Sous-agents (1)');
    expect(telemetry.textContent).toContain('explorer · 1 action');
    // Closed activity of an active mission: what the agent does now.
    expect(document.querySelector('[data-current-activity]')!.textContent).toBe('Read');
  });

  it('on a narrow window, shows the compact plan in the column instead of the panel', async () => {
    window.innerWidth = 900;
    const todos = [{ content: 'Lire', status: 'completed' }, { content: 'Écrire', status: 'pending' }];
    await openMission({ [STREAM]: streamOf('running', [{ type: 'todos', seq: 1, todos }]) });
    expect(document.querySelector('[data-flight-panel]')).toBeNull();
    const compact = document.querySelector('[data-compact-plan]') as HTMLElement;
    expect(compact.textContent).toBe('1/2Plan de la mission');
    fireEvent.click(compact);
    expect(document.querySelector('[data-plan]')).not.toBeNull();
  });
});

describe('deliverables', () => {
  it('lists files with their icon and size, and the site the answer names', async () => {
    await openMission({
      [STREAM]: streamOf('done', []),
      'GET /missions/x1/deliverables': {
        files: [
          { id: 'f1', name: 'rapport.pdf', path: 'out/rapport.pdf', byte_size: 1536, content_type: 'application/octet-stream' },
          { id: 'f2', name: 'chiffres.csv', path: '', byte_size: 1_572_864, content_type: 'text/csv' },
          { id: 'f3', name: 'notes.txt', path: 'notes.txt', byte_size: null, content_type: 'text/plain' },
        ],
        site_url: 'https://site.example/',
      },
    }, { siteUrl: 'https://old.example/' });
    const section = document.querySelector('[data-deliverables]') as HTMLElement;
    expect(within(section).getByText('Livrables (3)')).toBeTruthy();
    expect(within(section).getByText('Consulter le site en ligne').closest('a')!.getAttribute('href')).toBe('https://site.example/');
    const links = [...section.querySelectorAll('a[data-kind]')];
    expect(links.map((a) => [a.getAttribute('data-kind'), a.textContent, a.getAttribute('href')])).toEqual([
      ['pdf', 'out/rapport.pdf2 Ko', 'http://instance.test/documents/files/f1'],
      ['spreadsheet', 'chiffres.csv1.5 Mo', 'http://instance.test/documents/files/f2'],
      ['text', 'notes.txt', 'http://instance.test/documents/files/f3'],
    ]);
  });

  it('reloads every 5 s while active and keeps the last list when a load fails', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let answer: unknown = { files: [{ id: 'f1', name: 'a.txt', path: 'a.txt', byte_size: 10, content_type: 'text/plain' }] };
    const { sent } = await openMission({ [STREAM]: streamOf('running', []), 'GET /missions/x1/deliverables': () => answer });
    expect(screen.getByText('a.txt')).toBeTruthy();
    // On opening, then again once the status is known.
    expect(sent('GET /missions/x1/deliverables')).toHaveLength(2);
    answer = new Failure(500);
    await act(async () => void vi.advanceTimersByTime(5000));
    expect(sent('GET /missions/x1/deliverables')).toHaveLength(3);
    expect(screen.getByText('a.txt')).toBeTruthy();
  });

  it('does not poll a finished mission', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { sent } = await openMission({ [STREAM]: streamOf('done', []) });
    const opened = sent('GET /missions/x1/deliverables').length;
    await act(async () => void vi.advanceTimersByTime(15000));
    expect(sent('GET /missions/x1/deliverables')).toHaveLength(opened);
  });

  it('shows nothing without files or site', async () => {
    await openMission({ [STREAM]: streamOf('running', []) });
    expect(document.querySelector('[data-deliverables]')).toBeNull();
  });
});

describe('narrative', () => {
  it('groups entries by speaker and day, keeps user text plain, and highlights the final result', async () => {
    const events: MissionEvent[] = [
      { type: 'message', seq: 1, at: '2025-03-03T09:00:00Z', message: 'Je commence.' },
      { type: 'message', seq: 2, at: '2025-03-03T09:05:00Z', message: 'Je **continue**.' },
      { type: 'message', seq: 3, at: '2025-03-04T09:00:00Z', role: 'user', message: 'Vois @[Bob](0a1b-2c) **ici**' },
      { type: 'interaction_resolved', seq: 4, at: '2025-03-04T09:30:00Z', id: 'q1' },
      { type: 'result', seq: 5, at: '2025-03-04T10:00:00Z', message: 'Tout est fait.' },
      { type: 'status', seq: 6, status: 'done' },
    ];
    await openMission({ [STREAM]: streamOf('done', events) });
    const narrative = document.querySelector('[data-narrative]') as HTMLElement;
    expect([...narrative.querySelectorAll('[data-day-separator]')].map((d) => d.textContent)).toEqual([
      dayLabel('2025-03-03T09:00:00Z'),
      dayLabel('2025-03-04T09:00:00Z'),
    ]);
    // The second agent message continues the first: one speaker line for both.
    expect(within(narrative).getAllByText('Atlas')).toHaveLength(2);
    expect(within(narrative).getByText('Vous')).toBeTruthy();
    expect(within(narrative).getByText('Vois @Bob **ici**')).toBeTruthy();
    expect(narrative.querySelector('strong')!.textContent).toBe('continue');
    expect(within(narrative).getByText('Réponse envoyée à l’agent.')).toBeTruthy();
    const result = narrative.querySelector('[data-card="Résultat de la mission"]') as HTMLElement;
    expect(result.textContent).toContain('Tout est fait.');
  });

  it('says when the agent has told nothing yet, and shows a load failure', async () => {
    await openMission({ [STREAM]: streamOf('running', [{ type: 'tool', seq: 1 }]) });
    expect(
      screen.getByText("L’agent n’a encore rien raconté — son activité technique est visible dans le panneau Activité."),
    ).toBeTruthy();
    cleanup();
    await openMission({ [STREAM]: new Failure(500) });
    expect(screen.queryByText(/L’agent n’a encore rien raconté/)).toBeNull();
    expect(document.querySelector('[data-narrative] .bg-red-50')).not.toBeNull();
  });

  it('follows new entries and questions at the end, and stays where the user reads higher up', async () => {
    const { live } = await openMission({ [STREAM]: streamOf('running', [{ type: 'message', seq: 1, message: 'Début.' }]) });
    const narrative = document.querySelector('[data-narrative]') as HTMLElement;
    // A scrolling column of 5000 px seen through 500 px (the test DOM lays nothing out).
    let top = 0;
    Object.defineProperty(narrative, 'scrollHeight', { configurable: true, get: () => 5000 });
    Object.defineProperty(narrative, 'clientHeight', { configurable: true, get: () => 500 });
    Object.defineProperty(narrative, 'scrollTop', { configurable: true, get: () => top, set: (v: number) => void (top = Math.min(v, 4500)) });
    const scrollTo = (value: number) => {
      top = value;
      fireEvent.scroll(narrative);
    };

    scrollTo(1200);
    await live()!.send({ type: 'message', seq: 2, message: 'Suite.' });
    await live()!.send({ type: 'interaction', seq: 3, run_id: 'run-1', interaction: { id: 'i1', kind: 'confirm', prompt: 'On continue ?' } });
    expect(screen.getByText('Suite.')).toBeTruthy();
    expect(top).toBe(1200);

    scrollTo(4480);
    await live()!.send({ type: 'message', seq: 4, message: 'Encore.' });
    expect(top).toBe(4500);
  });

  it('falls back to the channel’s messages while the run tells nothing', async () => {
    const mirrorEvents: MirrorEvent[] = [
      { type: 'message', seq: 'mirror-m1', message: 'Bonjour Atlas', role: 'user', at: '2025-03-03T09:00:00Z', by: 'Alice' },
    ];
    await openMission({ [STREAM]: streamOf('running', []) }, { mirrorEvents });
    expect(screen.getByText('Bonjour Atlas')).toBeTruthy();
    expect(screen.getByText('Alice')).toBeTruthy();
  });
});

describe('interaction cards', () => {
  const ask = (interaction: Record<string, unknown>, seq = 1): MissionEvent => ({ type: 'interaction', seq, run_id: 'run-1', interaction });
  const respondRoute = (answers: Request[], reply: unknown = { run_id: null, status: 'running', resumed: false }) => ({
    'POST /missions/x1/interactions/i1/respond': (request: Request) => {
      answers.push(request);
      return reply;
    },
  });

  it.each<[string, Record<string, unknown>, (card: HTMLElement) => void, Record<string, unknown>]>([
    ['confirm yes', { kind: 'confirm' }, (c) => fireEvent.click(within(c).getByText('Oui')), { selected: ['yes'], text: 'oui' }],
    ['confirm no', { kind: 'confirm' }, (c) => fireEvent.click(within(c).getByText('Non')), { selected: ['no'], text: 'non' }],
    [
      'single choice',
      { kind: 'choice', options: [{ value: 'a', label: 'Option A' }, { value: 'b', label: 'Option B', description: 'La B' }] },
      (c) => fireEvent.click(within(c).getByTitle('La B')),
      { selected: ['b'] },
    ],
    [
      'multi choice, in the order chosen',
      { kind: 'choice', multi: true, options: [{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }, { value: 'c', label: 'C' }] },
      (c) => {
        const validate = within(c).getByText('Valider') as HTMLButtonElement;
        expect(validate.disabled).toBe(true);
        fireEvent.click(within(c).getByText('C'));
        fireEvent.click(within(c).getByText('B'));
        fireEvent.click(within(c).getByText('A'));
        fireEvent.click(within(c).getByText('A'));
        fireEvent.click(validate);
      },
      { selected: ['c', 'b'] },
    ],
    [
      'question, Enter sends the untrimmed text',
      { kind: 'question' },
      (c) => {
        const field = within(c).getByPlaceholderText('Votre réponse…');
        expect((within(c).getByText('Répondre') as HTMLButtonElement).disabled).toBe(true);
        fireEvent.change(field, { target: { value: ' Paris ' } });
        fireEvent.keyDown(field, { key: 'Enter' });
      },
      { text: ' Paris ' },
    ],
  ])('%s', async (_case, interaction, act_, expected) => {
    const answers: Request[] = [];
    await openMission({ [STREAM]: streamOf('needs_input', [ask({ id: 'i1', prompt: 'Continuer ?', ...interaction })]), ...respondRoute(answers) });
    const card = document.querySelector('[data-interaction="i1"]') as HTMLElement;
    expect(within(card).getByText('Continuer ?')).toBeTruthy();
    act_(card);
    await waitFor(() => expect(answers).toHaveLength(1));
    expect(answers[0].body).toEqual(expected);
  });

  it('disables the card while the answer is sent and shows why it failed', async () => {
    const gate = deferred<unknown>();
    await openMission({
      [STREAM]: streamOf('needs_input', [ask({ id: 'i1', kind: 'confirm', prompt: 'Go ?' })]),
      'POST /missions/x1/interactions/i1/respond': () => gate.promise,
    });
    const card = document.querySelector('[data-interaction="i1"]') as HTMLElement;
    fireEvent.click(within(card).getByText('Oui'));
    expect((within(card).getByText('Non') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => gate.resolve(new Failure(500)));
    await waitFor(() => expect((within(card).getByText('Non') as HTMLButtonElement).disabled).toBe(false));
    expect(card.querySelector('.text-red-600')).not.toBeNull();
  });

  it('starts a superseded question collapsed, and hides a card on ✕', async () => {
    const events = [ask({ id: 'i1', kind: 'confirm', prompt: 'Ancienne ?' }), { type: 'message', seq: 2, message: 'Autre chose.' }, ask({ id: 'i2', kind: 'confirm', prompt: 'Nouvelle ?' }, 3)];
    await openMission({ [STREAM]: streamOf('needs_input', events) });
    const old = document.querySelector('[data-interaction="i1"]') as HTMLElement;
    expect(within(old).getByText('Demande précédente — peut-être plus d’actualité')).toBeTruthy();
    expect(within(old).queryByText('Oui')).toBeNull();
    fireEvent.click(within(old).getByText('Afficher les réponses possibles'));
    expect(within(old).getByText('Oui')).toBeTruthy();
    const fresh = document.querySelector('[data-interaction="i2"]') as HTMLElement;
    expect(within(fresh).queryByText(/Demande précédente/)).toBeNull();
    fireEvent.click(within(fresh).getByRole('button', { name: 'Masquer cette demande' }));
    expect(document.querySelector('[data-interaction="i2"]')).toBeNull();
  });
});

describe('mission composer', () => {
  function typeAndSend(text: string) {
    const editor = editorIn(document.querySelector('[data-mission-composer]') as HTMLElement);
    act(() => void editor.commands.insertContent(text));
    fireEvent.keyDown(editor.view.dom, { key: 'Enter' });
    return editor;
  }

  it('keeps the words and shows the error when the send fails', async () => {
    const { sent } = await openMission({ [STREAM]: streamOf('running', []), 'POST /channels/c1/messages': new Failure(500) });
    const editor = typeAndSend('Peux-tu vérifier ?');
    await waitFor(() => expect(sent('POST /channels/c1/messages')).toHaveLength(1));
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toMatch(/^Échec de l'envoi/);
    expect(editor.getText()).toBe('Peux-tu vérifier ?');
    expect(editor.isEditable).toBe(true);
  });

  it('sends no files without words, and keeps them', async () => {
    const { sent } = await openMission({ [STREAM]: streamOf('running', []), 'POST /channels/c1/messages': { id: 'm9' } });
    const doc = { id: 'd1', name: 'plan.pdf' } as DocumentSummary;
    act(() => changeAttachments(draftKey('c1'), (list) => [...list, existingAttachment(doc)]));
    typeAndSend('');
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe(TEXT_REQUIRED);
    expect(sent('POST /channels/c1/messages')).toHaveLength(0);
    expect(composerSession(draftKey('c1')).attachments.map((a) => a.id)).toEqual(['doc-d1']);
  });

  it('posts to an active mission and clears once the message went out', async () => {
    const { sent } = await openMission({ [STREAM]: streamOf('running', []), 'POST /channels/c1/messages': { id: 'm9' } });
    const editor = typeAndSend('Merci');
    await waitFor(() => expect(editor.isEmpty).toBe(true));
    expect(sent('POST /channels/c1/messages')[0].body).toMatchObject({ content: 'Merci' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a message in a finished mission restarts it and follows the new run', async () => {
    let run = 'run-1';
    const { sent, live } = await openMission({
      [STREAM]: () => streamOf(run === 'run-1' ? 'done' : 'queued', [], run),
      'POST /channels/c1/messages': () => {
        run = 'run-2';
        return { id: 'm9' };
      },
      'GET /missions/x1': () => ({ id: 'x1', run_id: run, corvane_status: 'queued' }),
    });
    const editor = typeAndSend('Encore une chose');
    await waitFor(() => expect(editor.isEmpty).toBe(true));
    expect(sent('POST /channels/c1/messages')).toHaveLength(1);
    await waitFor(() => expect(document.querySelector('[data-waking-overlay]')?.textContent).toBe('Connexion au nouveau run…'), { timeout: 3000 });
    expect(editor.isEditable).toBe(false);
    await waitFor(() => expect(live()?.name).toBe('signed-run-2'));
    live()!.state('connected');
    expect(document.querySelector('[data-waking-overlay]')).toBeNull();
    expect(pill().textContent).toBe('En file');
  });
});

describe('waking', () => {
  it('wakes a dormant mission, shows a failed reconnection, and retries it', async () => {
    const gate = deferred<unknown>();
    let descriptor: unknown = streamOf('done', [], 'run-1');
    const { live } = await openMission({
      [STREAM]: () => descriptor,
      'POST /missions/x1/wake': () => gate.promise,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Réveiller' }));
    expect(document.querySelector('[data-waking-overlay]')!.textContent).toBe('Réveil de l’agent en cours…');
    expect(within(header()).getByText('Réveil de l’agent…')).toBeTruthy();
    // The new run first comes without a live link.
    descriptor = { run_id: 'run-2', status: 'queued', events: [] };
    await act(async () => gate.resolve({ woken: true, run_id: 'run-2', status: 'queued' }));
    const overlay = () => document.querySelector('[data-waking-overlay]');
    await waitFor(() => expect(overlay()!.textContent).toContain('Réessayer la connexion'));
    expect(overlay()!.textContent).toContain('Le nouveau run ne fournit pas de connexion temps réel. Réessayez.');
    expect(within(header()).getByText('Reconnexion interrompue'));
    descriptor = streamOf('queued', [], 'run-2');
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer la connexion' }));
    await waitFor(() => expect(live()?.name).toBe('signed-run-2'));
    expect(overlay()!.textContent).toBe('Connexion au nouveau run…');
    live()!.state('connected');
    expect(overlay()).toBeNull();
    expect(screen.getByRole('button', { name: 'Annuler' })).toBeTruthy();
  });

  it('shows why a wake failed under the header', async () => {
    await openMission({ [STREAM]: streamOf('failed', []), 'POST /missions/x1/wake': new Failure(500) });
    fireEvent.click(screen.getByRole('button', { name: 'Réveiller' }));
    await waitFor(() => expect(screen.getByText(/^La reprise a échoué : /)).toBeTruthy());
  });
});

it('answers a system prompt above the composer through the page’s interaction handler', async () => {
  const onInteract = vi.fn(async (_messageId: string, _blockId: string, _actionId: string) => true);
  const prompt = {
    id: 'p1',
    channelId: 'c1',
    messageType: 'system',
    content: '',
    createdAt: '2025-03-03T09:00:00Z',
    blocks: [{ type: 'mention_invite', block_id: 'b1' }],
  };
  await openMission({ [STREAM]: streamOf('running', []) }, { systemPrompts: [prompt as never], onInteract, currentUser: ME });
  fireEvent.click(screen.getByText('Les ajouter'));
  await waitFor(() => expect(onInteract).toHaveBeenCalledTimes(1));
  expect(onInteract.mock.calls[0][0]).toBe('p1');
});
