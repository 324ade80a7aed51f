import { describe, expect, it } from 'vitest';
import {
  estimateRowHeight,
  firstTopBelow,
  firstTopFrom,
  indexByKey,
  initialWindow,
  rowTops,
  SHORTEST_ROW_PX,
  windowAround,
  type SizedRow,
} from './windowing';

/** n message rows (keys m0, m1, …). */
function rows(n: number): SizedRow[] {
  return Array.from({ length: n }, (_, i) => ({ key: `m${i}`, type: 'message' as const }));
}
const fifty = () => 50;
/** The tops of n rows of 50 px each. */
const tops50 = (n: number) => rowTops(rows(n), fifty);
/** A day, a message measured at 200 px, then two unmeasured messages (one grouped). */
const mixed: SizedRow[] = [
  { key: 'd', type: 'day' },
  { key: 'a', type: 'message' },
  { key: 'b', type: 'message', grouped: true },
  { key: 'c', type: 'message' },
];
const mixedHeight = (r: SizedRow) => (r.key === 'a' ? 200 : estimateRowHeight(r));

describe('rowTops', () => {
  it('sums measured heights where known and estimates elsewhere, the total last', () => {
    expect(rowTops(mixed, mixedHeight)).toEqual([0, 44, 244, 272, 336]);
    expect(rowTops([], mixedHeight)).toEqual([0]);
  });
});

describe('binary searches over the tops', () => {
  // Rows of 10, 0, 0, 20 and 10 px: three rows start at 10 (two are empty).
  const tops = [0, 10, 10, 10, 30, 40];
  it.each([
    // y, searched range [from, to) → first index with top > y, first index with top >= y
    { y: -1, from: 0, to: 6, below: 0, atOrBelow: 0 },
    { y: 0, from: 0, to: 6, below: 1, atOrBelow: 0 },
    { y: 5, from: 0, to: 6, below: 1, atOrBelow: 1 },
    { y: 10, from: 0, to: 6, below: 4, atOrBelow: 1 },
    { y: 29, from: 0, to: 6, below: 4, atOrBelow: 4 },
    { y: 30, from: 0, to: 6, below: 5, atOrBelow: 4 },
    { y: 40, from: 0, to: 6, below: 6, atOrBelow: 5 },
    { y: 99, from: 0, to: 6, below: 6, atOrBelow: 6 },
    // Only inside the range: before it never, past it the range's end.
    { y: 0, from: 2, to: 6, below: 2, atOrBelow: 2 },
    { y: 10, from: 2, to: 4, below: 4, atOrBelow: 2 },
    { y: 35, from: 1, to: 4, below: 4, atOrBelow: 4 },
    { y: 5, from: 3, to: 3, below: 3, atOrBelow: 3 },
  ])('y $y in [$from, $to)', ({ y, from, to, below, atOrBelow }) => {
    expect(firstTopBelow(tops, y, from, to)).toBe(below);
    expect(firstTopFrom(tops, y, from, to)).toBe(atOrBelow);
  });
});

describe('windowAround', () => {
  it.each([
    // view [top, bottom), overscan → drawn rows [start, end)
    { name: 'the view at the top', top: 0, bottom: 200, overscan: 0, start: 0, end: 4 },
    { name: 'a row cut by the top edge is drawn', top: 75, bottom: 275, overscan: 0, start: 1, end: 6 },
    { name: 'a row ending at the top edge is not', top: 100, bottom: 300, overscan: 0, start: 2, end: 6 },
    { name: 'a row starting one pixel above the bottom edge is', top: 101, bottom: 301, overscan: 0, start: 2, end: 7 },
    { name: 'overscan on both sides', top: 500, bottom: 700, overscan: 100, start: 8, end: 16 },
    { name: 'the view at the end', top: 4800, bottom: 5000, overscan: 0, start: 96, end: 100 },
    { name: 'a view past the end still draws the last row', top: 9000, bottom: 9200, overscan: 0, start: 99, end: 100 },
    { name: 'a view above the rows (under the top row)', top: -40, bottom: 160, overscan: 0, start: 0, end: 4 },
    { name: 'a view wholly above the rows still draws the first row', top: -100, bottom: -50, overscan: 0, start: 0, end: 1 },
    { name: 'an empty view still draws its row', top: 120, bottom: 120, overscan: 0, start: 2, end: 3 },
  ])('$name', ({ top, bottom, overscan, start, end }) => {
    const w = windowAround(tops50(100), top, bottom, overscan);
    expect([w.start, w.end]).toEqual([start, end]);
    // The spacers stand for exactly the rows left out.
    expect(w.before).toBe(start * 50);
    expect(w.after).toBe((100 - end) * 50);
  });

  it('uses measured heights where known and estimates elsewhere', () => {
    const w = windowAround(rowTops(mixed, mixedHeight), 250, 260, 0);
    // day 44 + a 200 = 244: the view starts inside b.
    expect([w.start, w.end]).toEqual([2, 3]);
    expect(w.before).toBe(244);
    expect(w.after).toBe(estimateRowHeight(mixed[3]));
  });

  it('does not start on an empty row left above the view, nor end on one', () => {
    // Rows of 50, 0, 50, 0, 50 px: the view [50, 100) shows the third row only.
    const w = windowAround([0, 50, 50, 100, 100, 150], 50, 100, 0);
    expect([w.start, w.end]).toEqual([2, 3]);
    expect([w.before, w.after]).toEqual([50, 50]);
  });

  it('keeps a given row drawn however far the view is', () => {
    const w = windowAround(tops50(100), 4800, 5000, 0, 10);
    expect([w.start, w.end]).toEqual([10, 100]);
    expect(w.before).toBe(500);
    const below = windowAround(tops50(100), 0, 200, 0, 50);
    expect([below.start, below.end]).toEqual([0, 51]);
  });

  it('draws nothing for no rows', () => {
    expect(windowAround([0], 0, 100)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});

describe('initialWindow', () => {
  it('fills the view from the end, even with the shortest rows', () => {
    const w = initialWindow(tops50(500), -1, 600);
    expect(w.end).toBe(500);
    expect((w.end - w.start) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
    expect(w.after).toBe(0);
    expect(w.before).toBe(w.start * 50);
  });

  it('starts just above the focused row (the new-messages divider)', () => {
    const w = initialWindow(tops50(500), 120, 600);
    expect(w.start).toBe(118);
    expect((w.end - 120) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
  });

  it('near the end, also draws the rows above the focused row that the view will show', () => {
    const w = initialWindow(tops50(500), 495, 600);
    expect(w.end).toBe(500);
    expect((w.end - w.start) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
  });

  it('draws every row of a short list', () => {
    expect(initialWindow(tops50(10), -1, 600)).toEqual({ start: 0, end: 10, before: 0, after: 0 });
  });
});

describe('indexByKey', () => {
  it('finds each row, also after rows were put in front', () => {
    const withOlder = [...rows(3).map((r) => ({ ...r, key: `old${r.key}` })), ...rows(10)];
    const index = indexByKey(withOlder);
    expect([index.get('oldm0'), index.get('m0'), index.get('m9'), index.get('m10')]).toEqual([0, 3, 12, undefined]);
  });
});
