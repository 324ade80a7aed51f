import { describe, expect, it } from 'vitest';
import {
  estimateRowHeight,
  initialWindow,
  SHORTEST_ROW_PX,
  viewTopFromAnchor,
  windowAround,
  type SizedRow,
} from './windowing';

/** n message rows of 50 px each (keys m0, m1, …). */
function rows(n: number): SizedRow[] {
  return Array.from({ length: n }, (_, i) => ({ key: `m${i}`, type: 'message' as const }));
}
const fifty = () => 50;

describe('windowAround', () => {
  it.each([
    // view [top, bottom), overscan → drawn rows [start, end)
    { name: 'the view at the top', top: 0, bottom: 200, overscan: 0, start: 0, end: 4 },
    { name: 'a row cut by the top edge is drawn', top: 75, bottom: 275, overscan: 0, start: 1, end: 6 },
    { name: 'overscan on both sides', top: 500, bottom: 700, overscan: 100, start: 8, end: 16 },
    { name: 'the view at the end', top: 4800, bottom: 5000, overscan: 0, start: 96, end: 100 },
    { name: 'a view past the end still draws the last row', top: 9000, bottom: 9200, overscan: 0, start: 99, end: 100 },
    { name: 'a view above the rows (under the top row)', top: -40, bottom: 160, overscan: 0, start: 0, end: 4 },
  ])('$name', ({ top, bottom, overscan, start, end }) => {
    const w = windowAround(rows(100), fifty, top, bottom, overscan);
    expect([w.start, w.end]).toEqual([start, end]);
    // The spacers stand for exactly the rows left out.
    expect(w.before).toBe(start * 50);
    expect(w.after).toBe((100 - end) * 50);
  });

  it('uses measured heights where known and estimates elsewhere', () => {
    const list: SizedRow[] = [
      { key: 'd', type: 'day' },
      { key: 'a', type: 'message' },
      { key: 'b', type: 'message', grouped: true },
      { key: 'c', type: 'message' },
    ];
    const measured = new Map([['a', 200]]);
    const heightOf = (r: SizedRow) => measured.get(r.key) ?? estimateRowHeight(r);
    const w = windowAround(list, heightOf, 250, 260, 0);
    // day 44 + a 200 = 244: the view starts inside b.
    expect([w.start, w.end]).toEqual([2, 3]);
    expect(w.before).toBe(244);
    expect(w.after).toBe(estimateRowHeight(list[3]));
  });

  it('keeps a given row drawn however far the view is', () => {
    const w = windowAround(rows(100), fifty, 4800, 5000, 0, 10);
    expect([w.start, w.end]).toEqual([10, 100]);
    expect(w.before).toBe(500);
    const below = windowAround(rows(100), fifty, 0, 200, 0, 50);
    expect([below.start, below.end]).toEqual([0, 51]);
  });

  it('draws nothing for no rows', () => {
    expect(windowAround([], fifty, 0, 100)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});

describe('initialWindow', () => {
  it('fills the view from the end, even with the shortest rows', () => {
    const w = initialWindow(rows(500), fifty, -1, 600);
    expect(w.end).toBe(500);
    expect((w.end - w.start) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
    expect(w.after).toBe(0);
    expect(w.before).toBe(w.start * 50);
  });

  it('starts just above the focused row (the new-messages divider)', () => {
    const w = initialWindow(rows(500), fifty, 120, 600);
    expect(w.start).toBe(118);
    expect((w.end - 120) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
  });

  it('near the end, also draws the rows above the focused row that the view will show', () => {
    const w = initialWindow(rows(500), fifty, 495, 600);
    expect(w.end).toBe(500);
    expect((w.end - w.start) * SHORTEST_ROW_PX).toBeGreaterThanOrEqual(600);
  });

  it('draws every row of a short list', () => {
    expect(initialWindow(rows(10), fifty, -1, 600)).toEqual({ start: 0, end: 10, before: 0, after: 0 });
  });
});

describe('viewTopFromAnchor', () => {
  it('places the view from its anchor row, so rows put in front move it down with them', () => {
    const list = rows(10);
    expect(viewTopFromAnchor(list, fifty, 4, 10)).toBe(210);
    const withOlder = [...rows(3).map((r) => ({ ...r, key: `old${r.key}` })), ...list];
    expect(viewTopFromAnchor(withOlder, fifty, 7, 10)).toBe(360);
  });
});
