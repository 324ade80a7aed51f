import { appendLiveEvent, mergeSnapshot } from './eventMerge';
import { buildMissionNarrative } from './mirrors';
import { createMissionNarrativeMemo } from './narrativeMemo';
import { nextRunState, initialRunState } from './trackerState';
import { createDedupState, type MissionEvent } from './types';

const mirrors: MissionEvent[] = [{ type: 'message', seq: 'mirror-1', message: 'Fini', role: 'assistant', at: '2026-01-01T10:00:00Z' }];

describe('the narrative memo', () => {
  it('keeps the narrative while only events without entries arrive', () => {
    const memo = createMissionNarrativeMemo();
    const state = createDedupState();
    let events = mergeSnapshot([], [{ type: 'message', seq: 1, text: 'Bonjour' }], 'r1', state);
    const first = memo(events, mirrors);
    events = appendLiveEvent(events, { type: 'thinking', seq: 2, text: 'hmm' }, 'r1', state);
    events = appendLiveEvent(events, { type: 'tool', seq: 3, name: 'ls' }, 'r1', state);
    expect(memo(events, mirrors)).toBe(first);
  });

  it.each<[string, MissionEvent[]]>([
    ['a result that repeats the message before it', [{ type: 'result', seq: 2, text: 'Fini' }]],
    ['an e-mail that sends the prepared reply', [{ type: 'email', seq: 2, text: 'Oui' }]],
    ['an answered question', [{ type: 'interaction_resolved', seq: 2, id: 'i1' }]],
  ])('rebuilds for %s', (_name, appended) => {
    const memo = createMissionNarrativeMemo();
    const state = createDedupState();
    let events = mergeSnapshot([], [{ type: 'message', seq: 1, text: 'Fini <reponse>Oui</reponse>' }], 'r1', state);
    memo(events, mirrors);
    for (const event of appended) events = appendLiveEvent(events, event, 'r1', state);
    expect(memo(events, mirrors)).toEqual(buildMissionNarrative(events, mirrors));
  });

  it('rebuilds for new mirrors and for another list', () => {
    const memo = createMissionNarrativeMemo();
    const events: MissionEvent[] = [{ type: 'message', text: 'Fini' }];
    const first = memo(events, []);
    expect(memo(events, mirrors)).not.toBe(first);
    expect(memo(events, mirrors)[0].event.at).toBe('2026-01-01T10:00:00Z');
    // Another mission's list, even of events without entries, is not a continuation.
    expect(memo([{ type: 'log', text: 'x' }], mirrors)).toEqual(mirrors.map(() => expect.objectContaining({ body: 'Fini' })));
  });

  it('always equals a full rebuild over a long mixed stream', () => {
    const memo = createMissionNarrativeMemo();
    const state = createDedupState();
    const kinds: MissionEvent[] = [
      { type: 'thinking', text: 't' },
      { type: 'message', role: 'assistant', text: 'Fini' },
      { type: 'result', text: 'Fini' },
      { type: 'message', by: 'Léa', text: 'ok' },
      { type: 'email', text: 'R' },
      { type: 'message', text: 'a <reponse>R</reponse>' },
      { type: 'interaction_resolved', id: 'i' },
      { type: 'tool', name: 'x' },
      { type: 'message', by: '1b4e28ba-2fa1-11d2-883f-0016d3cca427', text: '[De : Léa] ok' },
      { type: 'pulse_reply', text: '<reponse>R</reponse>' },
    ];
    const people: MissionEvent[] = [
      ...mirrors,
      { type: 'message', seq: 'mirror-2', message: 'ok', role: 'user', by: 'Léa', at: '2026-01-01T10:01:00Z' },
      { type: 'message', seq: 'mirror-3', message: 'ok', role: 'user', by: 'Léa', at: '2026-01-01T10:02:00Z' },
    ];
    let events: readonly MissionEvent[] = [];
    let seq = 0;
    // Every kind directly followed by every other kind.
    for (const first of kinds) {
      for (const second of kinds) {
        for (const event of [first, second]) {
          events = appendLiveEvent(events, { ...event, seq: ++seq }, 'r1', state);
          expect(memo(events, people)).toEqual(buildMissionNarrative(events, people));
        }
      }
    }
    // Several events at once, as a snapshot after a reconnection brings them.
    for (let start = 0; start < kinds.length; start++) {
      const batch = [0, 1, 2].map((k) => ({ ...kinds[(start + k) % kinds.length], seq: ++seq }));
      events = mergeSnapshot(events, batch, 'r1', state);
      expect(memo(events, people)).toEqual(buildMissionNarrative(events, people));
    }
  });

  it('adds a live message\'s entries to the entries already built', () => {
    const memo = createMissionNarrativeMemo();
    const state = createDedupState();
    let events = mergeSnapshot([], [{ type: 'message', seq: 1, text: 'Fini' }, { type: 'result', seq: 2, text: 'Autre' }], 'r1', state);
    const before = memo(events, mirrors);
    events = appendLiveEvent(events, { type: 'message', seq: 3, text: 'Encore' }, 'r1', state);
    const after = memo(events, mirrors);
    expect(after).toHaveLength(before.length + 1);
    after.slice(0, before.length).forEach((entry, i) => expect(entry).toBe(before[i]));
  });
});

describe('the tracker state\'s derived values', () => {
  it('keep their identity while unrelated events arrive, and follow plans and questions', () => {
    const state = createDedupState();
    let run = nextRunState(initialRunState('m1'), {
      runId: 'r1',
      events: mergeSnapshot([], [
        { type: 'todos', seq: 1, todos: [{ content: 'A' }] },
        { type: 'interaction', seq: 2, interaction: { id: 'i1' } },
      ], 'r1', state),
    });
    const { todos, pendingInteractions } = run;
    run = nextRunState(run, { events: appendLiveEvent(run.events, { type: 'thinking', seq: 3 }, 'r1', state) });
    expect(run.todos).toBe(todos);
    expect(run.pendingInteractions).toBe(pendingInteractions);
    run = nextRunState(run, { events: appendLiveEvent(run.events, { type: 'todos', seq: 4, todos: [{ content: 'B' }] }, 'r1', state) });
    expect(run.todos).toEqual([{ content: 'B' }]);
    run = nextRunState(run, { events: appendLiveEvent(run.events, { type: 'interaction_resolved', seq: 5, id: 'i1' }, 'r1', state) });
    expect(run.pendingInteractions).toEqual([]);
  });
});
