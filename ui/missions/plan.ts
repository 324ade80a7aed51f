// Values of which only the latest event counts: the agent's plan and the run's metrics.
import type { MissionEvent, PlanItem } from './types';

/** The plan of the last `todos` event that carries a list; empty when none does. */
export function latestTodos(events: readonly MissionEvent[]): PlanItem[] {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type === 'todos' && Array.isArray(event.todos)) return event.todos as PlanItem[];
  }
  return [];
}

export interface RunMetrics {
  duration_ms?: number;
  active_ms?: number;
  num_turns?: number;
  input_tokens?: number;
  output_tokens?: number;
  cache_read_tokens?: number;
  cache_creation_tokens?: number;
}

const METRIC_KEYS = [
  'duration_ms',
  'active_ms',
  'num_turns',
  'input_tokens',
  'output_tokens',
  'cache_read_tokens',
  'cache_creation_tokens',
] as const;

/** The numbers of the last `metrics` event (fields that are not numbers are left out). */
export function latestMetrics(events: readonly MissionEvent[]): RunMetrics | undefined {
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    if (event.type !== 'metrics') continue;
    const metrics: RunMetrics = {};
    for (const key of METRIC_KEYS) {
      const value = event[key];
      if (typeof value === 'number' && Number.isFinite(value)) metrics[key] = value;
    }
    return metrics;
  }
  return undefined;
}
