// The narrative's rows: day separators where a day starts, nothing for entries that show
// nothing, and rows reused while their entries stay the same objects.
import { describe, expect, it } from 'vitest';
import type { MissionEvent, NarrativeEntry } from '../types';
import { createNarrativeRowsMemo } from './narrativeRows';

let source = 0;
function entry(event: MissionEvent, body = 'texte', kind: NarrativeEntry['kind'] = 'message'): NarrativeEntry {
  source += 1;
  return { kind, event: { seq: source, ...event }, sourceIndex: source, body, copies: [], part: 0 };
}
const monday = (hour: number) => `2025-03-03T${String(hour).padStart(2, '0')}:00:00`;
const tuesday = (hour: number) => `2025-03-04T${String(hour).padStart(2, '0')}:00:00`;

/** Each row as the day it opens ("day") or its entry's body, with "+" when it continues the one before. */
function shape(rows: ReturnType<ReturnType<typeof createNarrativeRowsMemo>>): string[] {
  return rows.map((row) => (row.type === 'day' ? 'day' : `${row.continues ? '+' : ''}${row.entry.body}`));
}

describe('narrative rows', () => {
  it.each<[string, NarrativeEntry[], string[]]>([
    [
      'a separator opens each day, not each entry',
      [entry({ type: 'message', at: monday(9) }, 'a'), entry({ type: 'message', at: monday(10) }, 'b'), entry({ type: 'message', at: tuesday(9) }, 'c')],
      ['day', 'a', '+b', 'day', 'c'],
    ],
    [
      'an entry without a time opens no day; the next timed one does',
      [entry({ type: 'message' }, 'a'), entry({ type: 'message', at: monday(9) }, 'b')],
      ['a', 'day', 'b'],
    ],
    [
      'a blank entry makes no row but still counts as the previous entry',
      [entry({ type: 'message', at: monday(9) }, 'a'), entry({ type: 'message', at: tuesday(9) }, '  '), entry({ type: 'message', at: tuesday(10) }, 'c')],
      ['day', 'a', '+c'],
    ],
    [
      'an answered question is a row of its own, with no separator, and breaks the group; its day counts for the next entry',
      [
        entry({ type: 'message', at: monday(9) }, 'a'),
        entry({ type: 'interaction_resolved', at: tuesday(9) }, '', 'interaction_resolved'),
        entry({ type: 'message', at: tuesday(10) }, 'c'),
      ],
      ['day', 'a', '', 'c'],
    ],
  ])('%s', (_case, narrative, expected) => {
    expect(shape(createNarrativeRowsMemo()(narrative, 'Atlas'))).toEqual(expected);
  });

  it('gives every row its own key, stable while the narrative grows', () => {
    const rowsOf = createNarrativeRowsMemo();
    const first = [entry({ type: 'message', at: monday(9) }, 'a'), entry({ type: 'message', at: monday(10) }, 'b')];
    const before = rowsOf(first, 'Atlas');
    const after = rowsOf([...first, entry({ type: 'message', at: tuesday(9) }, 'c')], 'Atlas');
    const keys = after.map((row) => row.key);
    expect(new Set(keys).size).toBe(keys.length);
    // Measured heights and the reading anchor are kept by key and by row.
    expect(after.slice(0, before.length)).toEqual(before);
    before.forEach((row, i) => expect(after[i]).toBe(row));
  });

  it('builds the rows of an entry anew when its neighbour or the agent’s name changes', () => {
    const rowsOf = createNarrativeRowsMemo();
    const a = entry({ type: 'message', at: monday(9) }, 'a');
    const b = entry({ type: 'message', at: monday(10) }, 'b');
    expect(shape(rowsOf([a, b], 'Atlas'))).toEqual(['day', 'a', '+b']);
    const other = entry({ type: 'message', at: tuesday(9) }, 'z');
    expect(shape(rowsOf([other, b], 'Atlas'))).toEqual(['day', 'z', 'day', 'b']);
    const same = [a, b];
    const rows = rowsOf(same, 'Atlas');
    expect(rowsOf(same, 'Atlas')).toBe(rows);
    expect(rowsOf(same, 'Aria')).not.toBe(rows);
  });

  it('gives a growing narrative the rows a fresh build gives, step after step', () => {
    const rowsOf = createNarrativeRowsMemo();
    const kinds: NarrativeEntry['kind'][] = ['message', 'message', 'result', 'interaction_resolved'];
    let narrative: NarrativeEntry[] = [];
    let agentName = 'Atlas';
    for (let step = 0; step < 60; step++) {
      const made = (k: number) =>
        entry({ type: 'message', at: (step + k) % 3 ? monday(8 + (step % 10)) : tuesday(9), by: step % 4 ? undefined : 'Léa' }, step % 5 ? `e${step}-${k}` : ' ', kinds[(step + k) % 4]);
      const added = Array.from({ length: 1 + (step % 3) }, (_, k) => made(k));
      // Mostly appended; now and then an earlier entry dropped (a rebuild) or another agent name.
      if (step % 7 === 6) narrative = [...narrative.slice(0, -2), ...added];
      else if (step % 11 === 10) narrative = [narrative[0], ...narrative.slice(2), ...added];
      else narrative = [...narrative, ...added];
      if (step % 13 === 12) agentName = agentName === 'Atlas' ? 'Aria' : 'Atlas';
      expect(rowsOf(narrative, agentName)).toEqual(createNarrativeRowsMemo()(narrative, agentName));
    }
  });
});
