// Values the mission view derives from the run's events.
import { eventText } from '../eventText';
import { latestMetrics, type RunMetrics } from '../plan';
import type { MissionEvent, PlanItem } from '../types';

/** Types that belong to the narrative, not to the technical feed. */
const NARRATIVE_TYPES: ReadonlySet<string> = new Set(['message', 'result', 'interaction_resolved', 'email', 'pulse_reply']);

export function isTechnical(event: MissionEvent): boolean {
  return !NARRATIVE_TYPES.has(event.type);
}

export function technicalEvents(events: readonly MissionEvent[]): MissionEvent[] {
  return events.filter(isTechnical);
}

export function isErrorResult(event: MissionEvent): boolean {
  return event.type === 'tool_result' && event.is_error === true;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** What a single event says the agent is doing, when it says anything. */
export function activityLabelOf(event: MissionEvent): string | undefined {
  if (event.type === 'tool') return text(event.title) ?? text(event.name) ?? 'Outil';
  if (event.type === 'thinking') return 'Réflexion…';
  if (event.type === 'subagent') return `Sous-agent ${text(event.subagent_type) ?? ''}`.trim();
  return undefined;
}

/** What the agent is doing now, from the newest event that says; none when no event does. */
export function currentActivityLabel(events: readonly MissionEvent[]): string | undefined {
  for (let i = events.length - 1; i >= 0; i--) {
    const label = activityLabelOf(events[i]);
    if (label !== undefined) return label;
  }
  return undefined;
}

export type SubAgentStatus = 'running' | 'done' | 'error';

export interface SubAgent {
  id: string;
  description: string;
  type?: string;
  status: SubAgentStatus;
  activity: number;
}

export interface Telemetry {
  metrics?: RunMetrics;
  subAgents: SubAgent[];
  toolCount: number;
  errorCount: number;
}

function subAgentsOf(events: readonly MissionEvent[]): SubAgent[] {
  const agents = new Map<string, SubAgent>();
  for (const event of events) {
    const id = text(event.tool_use_id);
    if (event.type !== 'subagent' || !id) continue;
    // A later definition replaces the earlier one, in its original place.
    agents.set(id, {
      id,
      description: text(event.description) ?? 'Sous-agent',
      type: text(event.subagent_type),
      status: 'running',
      activity: 0,
    });
  }
  for (const event of events) {
    const parent = text(event.parent_tool_use_id);
    const parentAgent = parent ? agents.get(parent) : undefined;
    if (parentAgent) parentAgent.activity += 1;
    const closed = event.type === 'tool_result' ? agents.get(text(event.tool_use_id) ?? '') : undefined;
    if (closed) closed.status = event.is_error === true ? 'error' : 'done';
  }
  return [...agents.values()];
}

export function telemetry(events: readonly MissionEvent[]): Telemetry {
  let toolCount = 0;
  let errorCount = 0;
  for (const event of events) {
    if (event.type === 'tool') toolCount += 1;
    else if (isErrorResult(event)) errorCount += 1;
  }
  return { metrics: latestMetrics(events), subAgents: subAgentsOf(events), toolCount, errorCount };
}

export interface PlanProgress {
  completed: number;
  total: number;
  /** Whole per cent of completed items. */
  percent: number;
  /** What the compact plan shows: the first item in progress, else "Plan de la mission". */
  headline: string;
}

function itemText(item: PlanItem | undefined): string | undefined {
  return item ? (text(item.activeForm) ?? text(item.content)) : undefined;
}

export function planProgress(todos: readonly PlanItem[]): PlanProgress {
  const completed = todos.filter((item) => item.status === 'completed').length;
  const total = todos.length;
  const current = todos.find((item) => item.status === 'in_progress');
  return {
    completed,
    total,
    percent: total === 0 ? 0 : Math.round((completed / total) * 100),
    headline: itemText(current) ?? 'Plan de la mission',
  };
}

/** The line an in-progress item shows (its active form); others show their content. */
export function planItemText(item: PlanItem): string {
  return (item.status === 'in_progress' ? itemText(item) : text(item.content)) ?? '';
}

export type DeliverableKind = 'image' | 'pdf' | 'spreadsheet' | 'text';

function extension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function deliverableKind(file: { name?: string | null; path?: string | null; content_type?: string | null }): DeliverableKind {
  const type = file.content_type ?? '';
  const ext = extension(file.name || file.path || '');
  if (type.startsWith('image/')) return 'image';
  if (type === 'application/pdf' || ext === 'pdf') return 'pdf';
  if (['csv', 'xlsx', 'xls'].includes(ext) || type.includes('spreadsheet')) return 'spreadsheet';
  return 'text';
}

export type FeedRowKind = 'status' | 'thinking' | 'tool' | 'tool_result' | 'subagent' | 'other';

export interface FeedRow {
  kind: FeedRowKind;
  title: string;
  body: string;
  error?: boolean;
}

/** Tool input as two-space JSON when it parses, else as it came. */
export function toolInputText(input: unknown): string {
  if (input == null) return '';
  if (typeof input !== 'string') return JSON.stringify(input, null, 2) ?? '';
  try {
    return JSON.stringify(JSON.parse(input), null, 2);
  } catch {
    return input;
  }
}

export function feedRow(event: MissionEvent, statusLabel: (status: string | null | undefined) => string): FeedRow {
  switch (event.type) {
    case 'status':
      return { kind: 'status', title: statusLabel(text(event.status)), body: '' };
    case 'thinking':
      return { kind: 'thinking', title: 'Réflexion', body: eventText(event) };
    case 'tool':
      return { kind: 'tool', title: text(event.title) ?? text(event.name) ?? 'Outil', body: toolInputText(event.input) };
    case 'tool_result': {
      const error = event.is_error === true;
      return { kind: 'tool_result', title: error ? 'Résultat (erreur)' : "Résultat d'outil", body: text(event.summary) ?? '', error };
    }
    case 'subagent':
      return {
        kind: 'subagent',
        title: `Sous-agent · ${[text(event.subagent_type), text(event.description)].filter(Boolean).join(' ')}`.trim(),
        body: text(event.prompt) ?? '',
      };
    default:
      return { kind: 'other', title: text(event.message) ?? text(event.text) ?? text(event.summary) ?? '', body: '' };
  }
}

const MENTION_TOKEN = /([@+#])\[([^\]]+)\]\([a-f0-9-]+\)/g;

/** A user's words as plain text: mention tokens become their sign and name. */
export function plainUserText(body: string): string {
  return body.replace(MENTION_TOKEN, '$1$2');
}
