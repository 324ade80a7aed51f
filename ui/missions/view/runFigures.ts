// The view's figures over a growing event list, kept up to date by taking in only the events
// appended since the last call: a live event in a long mission costs its own weight, not a
// pass over every event. Equal at every step to the pure functions of ./derive. Each part
// stays the same object while the appended events leave it as it was, so the panels drawn
// from it are not drawn again for events that do not concern them.
import { appendedSince } from '../growth';
import { latestMetrics } from '../plan';
import type { MissionEvent } from '../types';
import { activityLabelOf, isErrorResult, isTechnical, type SubAgent, type Telemetry } from './derive';

/** The technical events so far; a new object each time one is appended. */
export interface TechnicalEvents {
  count: number;
  /** The events themselves, copied out only when asked for (a closed feed never asks). */
  list(): readonly MissionEvent[];
}

export interface RunFigures {
  technical: TechnicalEvents;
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
  /** Whether the telemetry changed since the figures were last made. */
  telemetryChanged: boolean;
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
    telemetryChanged: true,
  };
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function take(tally: Tally, event: MissionEvent): void {
  if (isTechnical(event)) tally.technical.push(event);
  let changed = false;
  if (event.type === 'tool') {
    tally.toolCount += 1;
    changed = true;
  } else if (isErrorResult(event)) {
    tally.errorCount += 1;
    changed = true;
  }
  if (event.type === 'metrics') {
    tally.lastMetrics = event;
    changed = true;
  }
  const label = activityLabelOf(event);
  if (label !== undefined) tally.currentActivity = label;
  const toolUse = nonEmpty(event.tool_use_id);
  if (event.type === 'subagent' && toolUse) {
    tally.definitions.set(toolUse, { description: nonEmpty(event.description) ?? 'Sous-agent', type: nonEmpty(event.subagent_type) });
    changed = true;
  }
  // Counted for every parent, as a sub-agent may be defined after its first child event.
  const parent = nonEmpty(event.parent_tool_use_id);
  if (parent) {
    tally.activity.set(parent, (tally.activity.get(parent) ?? 0) + 1);
    if (tally.definitions.has(parent)) changed = true;
  }
  if (event.type === 'tool_result' && toolUse) {
    tally.outcome.set(toolUse, event.is_error === true ? 'error' : 'done');
    if (tally.definitions.has(toolUse)) changed = true;
  }
  if (changed) tally.telemetryChanged = true;
}

function telemetryOf(tally: Tally): Telemetry {
  const subAgents: SubAgent[] = [...tally.definitions].map(([id, definition]) => ({
    id,
    description: definition.description,
    type: definition.type,
    status: tally.outcome.get(id) ?? 'running',
    activity: tally.activity.get(id) ?? 0,
  }));
  return {
    metrics: tally.lastMetrics ? latestMetrics([tally.lastMetrics]) : undefined,
    subAgents,
    toolCount: tally.toolCount,
    errorCount: tally.errorCount,
  };
}

/** The first `count` events of a list that only grows, copied once when first asked for. */
function technicalEvents(events: readonly MissionEvent[], count: number): TechnicalEvents {
  let copy: readonly MissionEvent[] | undefined;
  return {
    count,
    list: () => (copy ??= events.slice(0, count)),
  };
}

/** The next figures, keeping each part of `previous` that did not change. */
function figuresOf(tally: Tally, previous: RunFigures | undefined): RunFigures {
  const telemetry = tally.telemetryChanged || !previous ? telemetryOf(tally) : previous.telemetry;
  tally.telemetryChanged = false;
  const count = tally.technical.length;
  const technical = previous && previous.technical.count === count ? previous.technical : technicalEvents(tally.technical, count);
  const same = previous && previous.telemetry === telemetry && previous.technical === technical && previous.currentActivity === tally.currentActivity;
  return same ? previous : { technical, telemetry, currentActivity: tally.currentActivity };
}

/** One per view: the figures of the list it is given, the same object while the list is. */
export function createRunFiguresMemo() {
  let lastEvents: readonly MissionEvent[] | undefined;
  let tally = emptyTally();
  let figures = figuresOf(tally, undefined);
  return (events: readonly MissionEvent[]): RunFigures => {
    const appended = lastEvents === undefined ? undefined : appendedSince(lastEvents, events);
    if (appended?.length === 0) return figures;
    // Another list: nothing of the earlier figures is kept.
    const previous = appended === undefined ? undefined : figures;
    if (appended === undefined) tally = emptyTally();
    for (const event of appended ?? events) take(tally, event);
    lastEvents = events;
    figures = figuresOf(tally, previous);
    return figures;
  };
}
