import { isSuperseded } from '../interactions';
import type { MissionEvent } from '../types';
import { currentActivityLabel, technicalEvents, telemetry } from './derive';
import { createRunFiguresMemo } from './runFigures';
import { createSupersededMemo, supersededIds } from './superseded';

/** A small deterministic generator, so a failure can be replayed. */
function random(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor((state / 2147483648) * n);
  };
}

function someEvent(pick: (n: number) => number, i: number): MissionEvent {
  const id = `t${pick(4)}`;
  switch (pick(12)) {
    case 0:
      return { type: 'tool', seq: i, name: pick(2) ? 'Read' : '', title: pick(3) ? undefined : 'Lire', parent_tool_use_id: pick(2) ? id : undefined };
    case 1:
      return { type: 'tool_result', seq: i, tool_use_id: id, is_error: pick(3) === 0, parent_tool_use_id: pick(3) ? undefined : id };
    case 2:
      return { type: 'subagent', seq: i, tool_use_id: pick(4) ? id : undefined, description: pick(2) ? `d${i}` : undefined, subagent_type: pick(2) ? 'x' : undefined };
    case 3:
      return { type: 'thinking', seq: i, text: 'hmm', parent_tool_use_id: pick(2) ? id : undefined };
    case 4:
      return { type: 'metrics', seq: i, duration_ms: i * 1000, input_tokens: pick(2) ? i : 'n' };
    case 5:
      return { type: 'message', seq: i, message: 'm' };
    case 6:
      return { type: 'result', seq: i, message: 'r' };
    case 7:
      return { type: 'interaction', seq: i, interaction: pick(5) ? { id: `q${pick(5)}`, kind: 'confirm' } : { kind: 'confirm' } };
    case 8:
      return { type: 'interaction_resolved', seq: i, id: `q${pick(5)}` };
    case 9:
      return { type: 'status', seq: i, status: 'running' };
    default:
      return { type: pick(2) ? 'log' : 'email', seq: i, text: 'x' };
  }
}

it('the running figures equal the pure ones after every appended event, and after another list', () => {
  for (let seed = 1; seed <= 40; seed++) {
    const pick = random(seed);
    const memo = createRunFiguresMemo();
    let events: MissionEvent[] = [];
    for (let i = 0; i < 60; i++) {
      // One or a few events at a time, as snapshots and live events arrive.
      const added = Array.from({ length: 1 + pick(3) }, (_, k) => someEvent(pick, i * 3 + k));
      events = pick(15) === 0 ? added : [...events, ...added];
      const figures = memo(events);
      expect(figures.technical.list()).toEqual(technicalEvents(events));
      expect(figures.technical.count).toBe(technicalEvents(events).length);
      expect(figures.telemetry).toEqual(telemetry(events));
      expect(figures.currentActivity).toBe(currentActivityLabel(events));
      expect(memo(events)).toBe(figures);
    }
  }
});

it('keeps each part of the figures as the same object while appended events leave it as it was', () => {
  const memo = createRunFiguresMemo();
  const start: MissionEvent[] = [
    { type: 'subagent', seq: 1, tool_use_id: 'sa', description: 'Chercher' },
    { type: 'tool', seq: 2, name: 'Read', parent_tool_use_id: 'sa' },
  ];
  const first = memo(start);
  const withMessage = [...start, { type: 'message', seq: 3, message: 'Bonjour' }];
  expect(memo(withMessage)).toBe(first);
  const withThinking = [...withMessage, { type: 'thinking', seq: 4, text: 'hmm' }];
  const afterThinking = memo(withThinking);
  expect(afterThinking.telemetry).toBe(first.telemetry);
  expect(afterThinking.technical).not.toBe(first.technical);
  expect(afterThinking.technical.list().map((event) => event.seq)).toEqual([1, 2, 4]);
  // A child event of the sub-agent changes its activity count.
  const afterChild = memo([...withThinking, { type: 'thinking', seq: 5, text: 'x', parent_tool_use_id: 'sa' }]);
  expect(afterChild.telemetry).not.toBe(first.telemetry);
  expect(afterChild.telemetry.subAgents[0].activity).toBe(2);
  // The list copied out earlier is not changed by later events.
  expect(afterThinking.technical.list()).toHaveLength(3);
});

it('flags the superseded questions as isSuperseded does', () => {
  for (let seed = 1; seed <= 200; seed++) {
    const pick = random(seed);
    const events = Array.from({ length: 1 + pick(25) }, (_, i) => someEvent(pick, i));
    const ids = ['q0', 'q1', 'q2', 'q3', 'q4', 'absent'];
    const expected = new Set(ids.filter((id) => isSuperseded(events, id)));
    expect(supersededIds(events, ids)).toEqual(expected);
  }
});

it('keeps the superseded questions up to date as events are appended and the shown questions change', () => {
  for (let seed = 1; seed <= 60; seed++) {
    const pick = random(seed);
    const memo = createSupersededMemo();
    const all = ['q0', 'q1', 'q2', 'q3', 'q4', 'absent'];
    let events: MissionEvent[] = [];
    let ids = all.slice(0, 3);
    for (let i = 0; i < 40; i++) {
      const added = Array.from({ length: 1 + pick(2) }, (_, k) => someEvent(pick, i * 2 + k));
      events = pick(12) === 0 ? added : [...events, ...added];
      if (pick(6) === 0) ids = all.filter(() => pick(2) === 0);
      const before = memo(events, ids);
      const expected = new Set(ids.filter((id) => isSuperseded(events, id)));
      expect(before).toEqual(expected);
      expect(memo(events, [...ids])).toBe(before);
    }
  }
});
