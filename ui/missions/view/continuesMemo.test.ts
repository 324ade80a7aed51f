// The per-entry memo answers what continuesPrevious answers, and follows a changed neighbour.
import { continuesPrevious } from '../display';
import type { NarrativeEntry } from '../types';
import { createContinuesMemo } from './continuesMemo';

const entry = (event: NarrativeEntry['event']): NarrativeEntry => ({ kind: 'message', event, sourceIndex: 0, body: 'x', copies: [], part: 0 });
const at = '2026-12-16T09:00:00.000Z';
const agentA = entry({ type: 'message', message: 'a', at });
const agentB = entry({ type: 'message', message: 'b', at });
const person = entry({ type: 'message', role: 'user', by: 'Léa', message: 'c', at });
const otherDay = entry({ type: 'message', message: 'd', at: '2026-12-10T09:00:00.000Z' });

it.each([
  ['agent after agent, same day', agentB, agentA],
  ['person after agent', person, agentA],
  ['another day', otherDay, agentB],
  ['first entry', agentA, undefined],
])('%s', (_, current, previous) => {
  const continues = createContinuesMemo();
  expect(continues(current, previous, 'Aria')).toBe(continuesPrevious(current.event, previous?.event, 'Aria'));
  expect(continues(current, previous, 'Aria')).toBe(continuesPrevious(current.event, previous?.event, 'Aria'));
});

it('answers anew when the entry gets another neighbour or the agent another name', () => {
  const continues = createContinuesMemo();
  expect(continues(agentB, agentA, 'Aria')).toBe(true);
  expect(continues(agentB, person, 'Aria')).toBe(false);
  expect(continues(agentB, agentA, 'Aria')).toBe(true);
});
