import { appendLiveEvent, mergeSnapshot } from './eventMerge';
import { canonicalForm, eventIdentity } from './identity';
import { createDedupState, type MissionEvent } from './types';

const queued: MissionEvent = { type: 'status', status: 'queued' };

describe('eventIdentity', () => {
  it.each<[string, MissionEvent, MissionEvent, boolean]>([
    ['same seq as number and text', { type: 'log', seq: 7 }, { type: 'thinking', seq: '7' }, true],
    ['different seq', { type: 'log', seq: 7 }, { type: 'log', seq: 8 }, false],
    ['run id and time left out', { type: 'log', text: 'a', run_id: 'r1', at: '1' }, { type: 'log', text: 'a' }, true],
    ['keys in any order, at any depth', { type: 'tool', input: { a: 1, b: { c: 2, d: 3 } } }, { input: { b: { d: 3, c: 2 }, a: 1 }, type: 'tool' }, true],
    ['array order matters', { type: 'todos', todos: [1, 2] }, { type: 'todos', todos: [2, 1] }, false],
    ['a nested run_id is part of the form', { type: 'interaction', interaction: { id: 'i', run_id: 'r1' } }, { type: 'interaction', interaction: { id: 'i', run_id: 'r2' } }, false],
    ['seq zero is unsequenced', { type: 'log', seq: 0 }, { type: 'log', seq: 0, at: 'x' }, true],
    ['empty seq is unsequenced', { type: 'log', seq: '' }, { type: 'log', seq: 0 }, false],
  ])('%s', (_name, a, b, same) => {
    expect(eventIdentity(a) === eventIdentity(b)).toBe(same);
  });

  it('names sequenced events by seq and others by canonical form and occurrence', () => {
    expect(eventIdentity({ type: 'log', seq: 12 })).toBe('seq:12');
    expect(eventIdentity({ type: 'log', seq: 0, b: 1, a: [{ y: 1, x: 2 }] }, 2)).toBe(
      'legacy:{"a":[{"x":2,"y":1}],"b":1,"seq":0,"type":"log"}:2',
    );
  });

  it('keeps a "__proto__" key as data', () => {
    const event = JSON.parse('{"type":"log","__proto__":{"x":1}}') as MissionEvent;
    expect(canonicalForm(event)).toBe('{"__proto__":{"x":1},"type":"log"}');
  });
});

describe('mergeSnapshot', () => {
  it('adds the same snapshot once and returns the list itself the second time', () => {
    const state = createDedupState();
    const snapshot: MissionEvent[] = [{ type: 'thinking', seq: 1, text: 'a' }, { type: 'log', text: 'b' }];
    const once = mergeSnapshot([], snapshot, 'r1', state);
    expect(once).toHaveLength(2);
    expect(mergeSnapshot(once, snapshot, 'r1', state)).toBe(once);
  });

  it('keeps two identical unsequenced events of one snapshot, adds neither again, and a third one live', () => {
    const state = createDedupState();
    const snapshot = [queued, { ...queued }];
    let list = mergeSnapshot([], snapshot, 'r1', state);
    expect(list).toHaveLength(2);
    list = mergeSnapshot(list, snapshot, 'r1', state);
    expect(list).toHaveLength(2);
    list = appendLiveEvent(list, { ...queued, at: '2026-01-01T00:00:00Z' }, 'r1', state);
    expect(list).toHaveLength(3);
    // A later snapshot holding the three adds nothing: the live one was occurrence 3.
    expect(mergeSnapshot(list, [queued, queued, queued], 'r1', state)).toBe(list);
  });

  it('adds only what a later snapshot holds beyond the first', () => {
    const state = createDedupState();
    const first = mergeSnapshot([], [{ type: 'log', seq: 1 }], 'r1', state);
    const later = mergeSnapshot(first, [{ type: 'log', seq: 1 }, { type: 'log', seq: 2 }, queued], 'r1', state);
    expect(later.map((e) => e.seq)).toEqual([1, 2, undefined]);
    expect(later[0]).toBe(first[0]);
  });

  it('does not add again a live event that a later snapshot also holds', () => {
    const state = createDedupState();
    const live = appendLiveEvent([], { type: 'log', text: 'x', at: '2026-01-01T10:00:00Z' }, 'r1', state);
    const merged = mergeSnapshot(live, [{ type: 'log', text: 'x', at: '2026-01-01T09:59:59Z' }], 'r1', state);
    expect(merged).toBe(live);
  });

  it('attributes unlabelled events to the run from the last run-opening status on', () => {
    const snapshot: MissionEvent[] = [
      { type: 'thinking', text: 'old' },
      { type: 'status', status: 'queued' },
      { type: 'status', status: 'done' },
      { type: 'status', status: 'queued' },
      { type: 'thinking', text: 'new' },
      { type: 'tool', name: 'grep', run_id: 'other' },
    ];
    const list = mergeSnapshot([], snapshot, 'r2', createDedupState());
    expect(list.map((e) => e.run_id)).toEqual([
      'historical-before:r2',
      'historical-before:r2',
      'historical-before:r2',
      'r2',
      'r2',
      'other',
    ]);
    expect(snapshot[0].run_id).toBeUndefined();
  });

  it('starts the run at its first labelled event when one carries the run id', () => {
    const snapshot: MissionEvent[] = [
      { type: 'status', status: 'queued' },
      { type: 'log', text: 'a' },
      { type: 'status', status: 'running', run_id: 'r2' },
      { type: 'log', text: 'b' },
    ];
    const list = mergeSnapshot([], snapshot, 'r2', createDedupState());
    expect(list.map((e) => e.run_id)).toEqual(['historical-before:r2', 'historical-before:r2', 'r2', 'r2']);
  });

  it('gives every event the run id when nothing marks a run start', () => {
    const list = mergeSnapshot([], [{ type: 'log', text: 'a' }, { type: 'status', status: 'running' }], 'r1', createDedupState());
    expect(list.map((e) => e.run_id)).toEqual(['r1', 'r1']);
  });

  it('leaves unlabelled events unlabelled when the snapshot names no run', () => {
    const list = mergeSnapshot([], [{ type: 'log', text: 'a' }], null, createDedupState());
    expect(list[0]).not.toHaveProperty('run_id');
  });
});

describe('appendLiveEvent', () => {
  it('ignores a live event whose seq the snapshot brought', () => {
    const state = createDedupState();
    const list = mergeSnapshot([], [{ type: 'log', seq: 5, text: 'a' }], 'r1', state);
    expect(appendLiveEvent(list, { type: 'log', seq: '5', text: 'other' }, 'r1', state)).toBe(list);
  });

  it.each<[string, MissionEvent['seq'], MissionEvent['seq'], boolean]>([
    ['a number and its text', 12, '12', true],
    ['a negative number and its text', -3, '-3', true],
    ['leading zeros', 7, '007', false],
    ['a text that is no number', 'a1', 'a1', true],
    ['a sixteen-digit number and its text', 1234567890123456, '1234567890123456', true],
    ['two texts beyond the exact range', '9007199254740993', '9007199254740992', false],
    ['a sequence and an unsequenced event of the same text', 'x', undefined, false],
  ])('names events by their sequence: %s', (_case, first, second, same) => {
    const state = createDedupState();
    const list = appendLiveEvent([], { type: 'log', seq: first, text: 'seq:x' }, 'r1', state);
    const next = appendLiveEvent(list, { type: 'log', seq: second, text: 'seq:x' }, 'r1', state);
    expect(next === list).toBe(same);
  });

  it('gives an unlabelled event the assumed run and keeps an own one', () => {
    const state = createDedupState();
    let list = appendLiveEvent([], { type: 'log', seq: 1 }, 'r1', state);
    list = appendLiveEvent(list, { type: 'log', seq: 2, run_id: 'r0' }, 'r1', state);
    expect(list.map((e) => e.run_id)).toEqual(['r1', 'r0']);
  });
});
