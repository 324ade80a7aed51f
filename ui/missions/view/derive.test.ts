import { statusLabel } from '../status';
import type { MissionEvent } from '../types';
import {
  currentActivityLabel,
  deliverableKind,
  feedRow,
  planProgress,
  plainUserText,
  technicalEvents,
  telemetry,
  toolInputText,
} from './derive';
import { countText, durationText, numberText, sizeText } from './texts';

const ev = (type: string, fields: Record<string, unknown> = {}): MissionEvent => ({ type, ...fields });

it.each([
  [undefined, '—'],
  [null, '—'],
  [Number.NaN, '—'],
  [Number.POSITIVE_INFINITY, '—'],
  [-5000, '0 s'],
  [0, '0 s'],
  [59_400, '59 s'],
  [59_600, '1 min'],
  [60_000, '1 min'],
  [61_000, '1 min 1 s'],
  [3_599_000, '59 min 59 s'],
  [3_600_000, '1 h'],
  [3_725_000, '1 h 2 min'],
  [90_061_000, '25 h 1 min'],
])('duration text of %s ms is %s', (ms, expected) => {
  expect(durationText(ms)).toBe(expected);
});

it.each([
  [undefined, undefined],
  [0, '0 o'],
  [1023, '1023 o'],
  [1024, '1 Ko'],
  [1536, '2 Ko'],
  [1_048_575, '1024 Ko'],
  [1_048_576, '1.0 Mo'],
  [1_572_864, '1.5 Mo'],
])('size text of %s bytes is %s', (bytes, expected) => {
  expect(sizeText(bytes)).toBe(expected);
});

it('writes numbers in the French format, compact from 1000', () => {
  expect(numberText(undefined)).toBe('—');
  expect(numberText(Number.NaN)).toBe('—');
  expect(numberText(999)).toBe('999');
  expect(numberText(12.34)).toBe('12,3');
  // Whatever the platform's compact French form is, it is shorter than the full number.
  const compact = numberText(1_234_567);
  expect(compact).toBe(new Intl.NumberFormat('fr-FR', { notation: 'compact', maximumFractionDigits: 1 }).format(1_234_567));
  expect(compact).not.toContain('567');
  expect(countText(12345)).toBe(new Intl.NumberFormat('fr-FR').format(12345));
  expect(countText(undefined)).toBe('—');
});

it.each<[string, MissionEvent[], string | undefined]>([
  ['no events', [], undefined],
  ['only narrative and status', [ev('message', { message: 'Bonjour' }), ev('status', { status: 'running' })], undefined],
  ['a tool with a title', [ev('tool', { title: 'Lire le fichier', name: 'Read' })], 'Lire le fichier'],
  ['a tool with a name only', [ev('tool', { name: 'Read' })], 'Read'],
  ['a bare tool', [ev('tool')], 'Outil'],
  ['thinking after a tool', [ev('tool', { name: 'Read' }), ev('thinking', { text: 'hmm' })], 'Réflexion…'],
  ['a sub-agent with a type', [ev('subagent', { subagent_type: 'explorer' })], 'Sous-agent explorer'],
  ['a sub-agent without a type', [ev('subagent')], 'Sous-agent'],
  ['newest labelled event wins over later others', [ev('tool', { name: 'Grep' }), ev('tool_result'), ev('metrics')], 'Grep'],
])('current activity label: %s', (_case, events, expected) => {
  expect(currentActivityLabel(events)).toBe(expected);
});

it('reads the telemetry: last metrics, tool and error counts, sub-agents and their activity', () => {
  const events = [
    ev('metrics', { duration_ms: 1 }),
    ev('subagent', { tool_use_id: 'a', description: 'Explorer le code', subagent_type: 'explorer' }),
    ev('subagent', { tool_use_id: 'b' }),
    ev('subagent', { description: 'sans identifiant' }),
    ev('tool', { name: 'Read', parent_tool_use_id: 'a' }),
    ev('tool_result', { tool_use_id: 'x', parent_tool_use_id: 'a', is_error: true }),
    ev('tool', { name: 'Grep' }),
    ev('tool_result', { tool_use_id: 'a' }),
    ev('tool_result', { tool_use_id: 'b', is_error: true }),
    ev('tool_result', { tool_use_id: 'y', is_error: 'yes' }),
    ev('metrics', { duration_ms: 61_000, input_tokens: 1200, num_turns: 'x' }),
  ];
  const t = telemetry(events);
  expect(t.metrics).toEqual({ duration_ms: 61_000, input_tokens: 1200 });
  expect(t.toolCount).toBe(2);
  expect(t.errorCount).toBe(2);
  expect(t.subAgents).toEqual([
    { id: 'a', description: 'Explorer le code', type: 'explorer', status: 'done', activity: 2 },
    { id: 'b', description: 'Sous-agent', type: undefined, status: 'error', activity: 0 },
  ]);
});

it('a sub-agent defined again starts over', () => {
  const events = [
    ev('subagent', { tool_use_id: 'a', description: 'v1' }),
    ev('tool', { parent_tool_use_id: 'a' }),
    ev('tool_result', { tool_use_id: 'a' }),
    ev('subagent', { tool_use_id: 'a', description: 'v2' }),
  ];
  // Activity counts every event naming it, before or after; the status follows the results.
  expect(telemetry(events).subAgents).toEqual([{ id: 'a', description: 'v2', type: undefined, status: 'done', activity: 1 }]);
});

it('keeps narrative types out of the technical feed', () => {
  const events = ['message', 'result', 'interaction_resolved', 'email', 'pulse_reply', 'tool', 'status', 'interaction', 'todos'].map(
    (type) => ev(type),
  );
  expect(technicalEvents(events).map((e) => e.type)).toEqual(['tool', 'status', 'interaction', 'todos']);
});

it.each([
  [[], { completed: 0, total: 0, percent: 0, headline: 'Plan de la mission' }],
  [
    [{ content: 'a', status: 'completed' }, { content: 'b', status: 'pending' }, { content: 'c' }],
    { completed: 1, total: 3, percent: 33, headline: 'Plan de la mission' },
  ],
  [
    [{ content: 'a', status: 'completed' }, { content: 'b', activeForm: 'Écrit b', status: 'in_progress' }, { content: 'c', status: 'completed' }],
    { completed: 2, total: 3, percent: 67, headline: 'Écrit b' },
  ],
  [[{ content: 'Tester', status: 'in_progress' }], { completed: 0, total: 1, percent: 0, headline: 'Tester' }],
])('plan progress %#', (todos, expected) => {
  expect(planProgress(todos)).toEqual(expected);
});

it.each([
  [{ name: 'photo.PNG', content_type: 'image/png' }, 'image'],
  [{ name: 'rapport', content_type: 'application/pdf' }, 'pdf'],
  [{ name: 'rapport.Pdf', content_type: 'application/octet-stream' }, 'pdf'],
  [{ name: 'data.CSV', content_type: 'text/plain' }, 'spreadsheet'],
  [{ name: 'data.xls', content_type: '' }, 'spreadsheet'],
  [{ name: 'x', content_type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }, 'spreadsheet'],
  [{ name: 'notes.md', content_type: 'text/markdown' }, 'text'],
  [{ name: 'archive.tar.csv.gz', content_type: '' }, 'text'],
  [{ name: 'pdf', content_type: '' }, 'text'],
])('deliverable %o has the %s icon', (file, kind) => {
  expect(deliverableKind(file)).toBe(kind);
});

it.each<[MissionEvent, { kind: string; title: string; body: string; error?: boolean }]>([
  [ev('status', { status: 'running' }), { kind: 'status', title: 'En cours', body: '' }],
  [ev('thinking', { text: 'Je réfléchis' }), { kind: 'thinking', title: 'Réflexion', body: 'Je réfléchis' }],
  [ev('tool', { name: 'Read', input: '{"path":"a"}' }), { kind: 'tool', title: 'Read', body: '{\n  "path": "a"\n}' }],
  [ev('tool', { input: 'ls -la' }), { kind: 'tool', title: 'Outil', body: 'ls -la' }],
  [ev('tool', { title: 'Lire', name: 'Read', input: { path: 'a' } }), { kind: 'tool', title: 'Lire', body: '{\n  "path": "a"\n}' }],
  [ev('tool_result', { summary: 'ok' }), { kind: 'tool_result', title: "Résultat d'outil", body: 'ok', error: false }],
  [ev('tool_result', { summary: 'boom', is_error: true }), { kind: 'tool_result', title: 'Résultat (erreur)', body: 'boom', error: true }],
  [
    ev('subagent', { subagent_type: 'explorer', description: 'Lire le code', prompt: 'Va' }),
    { kind: 'subagent', title: 'Sous-agent · explorer Lire le code', body: 'Va' },
  ],
  [ev('subagent', { description: 'Lire' }), { kind: 'subagent', title: 'Sous-agent · Lire', body: '' }],
  [ev('log', { text: 'une ligne' }), { kind: 'other', title: 'une ligne', body: '' }],
  [ev('log', { summary: 'résumé' }), { kind: 'other', title: 'résumé', body: '' }],
  [ev('log'), { kind: 'other', title: '', body: '' }],
])('feed row of %o', (event, expected) => {
  expect(feedRow(event, statusLabel)).toEqual(expected);
});

it('lays out tool input', () => {
  expect(toolInputText(undefined)).toBe('');
  expect(toolInputText('not json {')).toBe('not json {');
  expect(toolInputText('[1,2]')).toBe('[\n  1,\n  2\n]');
});

it('reduces mention tokens of user text to their sign and name', () => {
  expect(plainUserText('Vois @[Alice Martin](0a1b-2c) et +[Doc](ff-00) dans #[général](abc)\nmerci')).toBe(
    'Vois @Alice Martin et +Doc dans #général\nmerci',
  );
  // Not an identifier: kept as written.
  expect(plainUserText('@[Bob](https://x.y)')).toBe('@[Bob](https://x.y)');
});
