import { isSuperseded, pendingInteractions } from './interactions';
import type { MissionEvent } from './types';

function ask(id: string, runId: string | undefined, fields: Record<string, unknown> = {}): MissionEvent {
  return { type: 'interaction', ...(runId ? { run_id: runId } : {}), interaction: { id, kind: 'confirm', prompt: id, ...fields } };
}

const ids = (events: MissionEvent[], run: string | null, dismissed: string[] = []) =>
  pendingInteractions(events, run, new Set(dismissed)).map((i) => i.id);

describe('pendingInteractions', () => {
  it.each<[string, MissionEvent[], string | null, string[], string[]]>([
    ['no current run shows nothing', [ask('a', 'r1')], null, [], []],
    ['open ones of the current run', [ask('a', 'r1'), ask('b', 'r1')], 'r1', [], ['a', 'b']],
    ['resolved ones are gone', [ask('a', 'r1'), { type: 'interaction_resolved', id: 'a' }, ask('b', 'r1')], 'r1', [], ['b']],
    ['dismissed ones are gone', [ask('a', 'r1'), ask('b', 'r1')], 'r1', ['a'], ['b']],
    ['a closed status is gone, "pending" stays', [ask('a', 'r1', { status: 'answered' }), ask('b', 'r1', { status: 'pending' })], 'r1', [], ['b']],
    ['an earlier run\'s question shows while the current run has none', [ask('old', 'r1')], 'r2', [], ['old']],
    ['the current run\'s questions hide the earlier run\'s', [ask('old', 'r1'), ask('new', 'r2')], 'r2', [], ['new']],
    ['the record\'s own run id counts when the event has none', [ask('old', 'r1'), ask('mine', undefined, { run_id: 'r2' })], 'r2', [], ['mine']],
    ['an event without interaction id is ignored', [{ type: 'interaction', interaction: { kind: 'confirm' } }], 'r1', [], []],
  ])('%s', (_name, events, run, dismissed, expected) => {
    expect(ids(events, run, dismissed)).toEqual(expected);
  });

  it('a later record of the same interaction replaces the earlier one in its first place', () => {
    const events = [ask('a', 'r1', { prompt: 'v1' }), ask('b', 'r1'), ask('a', 'r1', { prompt: 'v2' })];
    const shown = pendingInteractions(events, 'r1', new Set());
    expect(shown.map((i) => [i.id, i.prompt])).toEqual([['a', 'v2'], ['b', 'b']]);
  });

  it('a later closed record closes it', () => {
    expect(ids([ask('a', 'r1'), ask('a', 'r1', { status: 'expired' })], 'r1')).toEqual([]);
  });
});

describe('isSuperseded', () => {
  it.each<[string, MissionEvent[], boolean]>([
    ['unknown id', [{ type: 'message', text: 'x' }], false],
    ['nothing after it', [ask('a', 'r1'), { type: 'tool', name: 'ls' }, { type: 'status', status: 'needs_input' }], false],
    ['a message after it', [ask('a', 'r1'), { type: 'message', text: 'x' }], true],
    ['a result after it', [ask('a', 'r1'), { type: 'result', text: 'x' }], true],
    ['another question after it', [ask('a', 'r1'), ask('b', 'r1')], true],
    ['a message before it only', [{ type: 'message', text: 'x' }, ask('a', 'r1')], false],
    ['a re-sent record of itself', [ask('a', 'r1'), ask('a', 'r1', { prompt: 'again' })], false],
  ])('%s', (_name, events, expected) => {
    expect(isSuperseded(events, 'a')).toBe(expected);
  });
});
