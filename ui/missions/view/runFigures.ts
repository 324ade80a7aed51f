// The view's figures over a growing event list, kept up to date by taking in only the events
// appended since the last call: a live event in a long mission costs its own weight, not a
// pass over every event. Equal at every step to the pure functions of ./derive.
import { appendedSince } from '../growth';
import { latestMetrics } from '../plan';
import type { MissionEvent } from '../types';
import { activityLabelOf, isErrorResult, isTechnical, type SubAgent, type Telemetry } from './derive';

export interface RunFigures {
  technical: readonly MissionEvent[];
  telemetry: Telemetry;
  currentActivity: string | undefined;
}

interface Tally {
  technical: MissionEvent[];
  toolCount: number;
  errorCount: number;
  lastMetrics: MissionEvent | undefined;
  /** Sub-agent definitions in order of first appearance; a later one replaces the earlier. */
  definitions: Map<string, { description: string; type?: string }>;
  activity: Map<string, number>;
  outcome: Map<string, 'done' | 'error'>;
  currentActivity: string | undefined;
}

function emptyTally(): Tally {
  return {
    technical: [],
    toolCount: 0,
    errorCount: 0,
    lastMetrics: undefined,
    definitions: new Map(),
    activity: new Map(),
    outcome: new Map(),
    currentActivity: undefined,
  };
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function take(tally: Tally, event: MissionEvent): void {
  if (isTechnical(event)) tally.technical.push(event);
  if (event.type === 'tool') tally.toolCount += 1;
  else if (isErrorResult(event)) tally.errorCount += 1;
  if (event.type === 'metrics') tally.lastMetrics = event;
  const label = activityLabelOf(event);
  if (label !== undefined) tally.currentActivity = label;
  const toolUse = nonEmpty(event.tool_use_id);
  if (event.type === 'subagent' && toolUse) {
    tally.definitions.set(toolUse, { description: nonEmpty(event.description) ?? 'Sous-agent', type: nonEmpty(event.subagent_type) });
  }
  const parent = nonEmpty(event.parent_tool_use_id);
  if (parent) tally.activity.set(parent, (tally.activity.get(parent) ?? 0) + 1);
  if (event.type === 'tool_result' && toolUse) tally.outcome.set(toolUse, event.is_error === true ? 'error' : 'done');
}

function figuresOf(tally: Tally): RunFigures {
  const subAgents: SubAgent[] = [...tally.definitions].map(([id, definition]) => ({
    id,
    description: definition.description,
    type: definition.type,
    status: tally.outcome.get(id) ?? 'running',
    activity: tally.activity.get(id) ?? 0,
  }));
  return {
    technical: tally.technical.slice(),
    telemetry: {
      metrics: tally.lastMetrics ? latestMetrics([tally.lastMetrics]) : undefined,
      subAgents,
      toolCount: tally.toolCount,
      errorCount: tally.errorCount,
    },
    currentActivity: tally.currentActivity,
  };
}

/** One per view: the figures of the list it is given, the same object while the list is. */
export function createRunFiguresMemo() {
  let lastEvents: readonly MissionEvent[] | undefined;
  let tally = emptyTally();
  let figures = figuresOf(tally);
  return (events: readonly MissionEvent[]): RunFigures => {
    const appended = lastEvents === undefined ? undefined : appendedSince(lastEvents, events);
    if (appended?.length === 0) return figures;
    if (appended === undefined) tally = emptyTally();
    for (const event of appended ?? events) take(tally, event);
    lastEvents = events;
    figures = figuresOf(tally);
    return figures;
  };
}
