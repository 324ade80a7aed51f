/**
 * Which rows of a long list are drawn: those near the view, with spacers of the
 * right height standing for the others. Heights come from measuring rows once
 * drawn; rows never drawn count with an estimate of their kind.
 */

export interface SizedRow {
  key: string;
  /** "message": a row of content (a message, an entry of a mission's narrative), the kind a view is anchored on. */
  type: 'day' | 'divider' | 'message';
  grouped?: boolean;
}

/** Rows drawn beyond each edge of the view, in pixels. */
export const OVERSCAN_PX = 600;
/** The least height any row can have; used to be sure the first window fills the view. */
export const SHORTEST_ROW_PX = 24;

export function estimateRowHeight(row: SizedRow): number {
  if (row.type === 'day') return 44;
  if (row.type === 'divider') return 36;
  return row.grouped ? 28 : 64;
}

export interface RowWindow {
  /** First drawn row. */
  start: number;
  /** One past the last drawn row. */
  end: number;
  /** Height standing for the rows before `start`. */
  before: number;
  /** Height standing for the rows from `end` on. */
  after: number;
}

export type HeightOf = (row: SizedRow) => number;

/**
 * The top of each row in the rows' own coordinates, then the total height: `rows.length + 1`
 * numbers that never decrease (no height is negative).
 */
export function rowTops(rows: readonly SizedRow[], heightOf: HeightOf): number[] {
  const tops = new Array<number>(rows.length + 1);
  tops[0] = 0;
  for (let i = 0; i < rows.length; i += 1) tops[i + 1] = tops[i] + heightOf(rows[i]);
  return tops;
}

/** Binary search of the first index in [from, to) whose top is below `y` (or at it, when `orAt`), else `to`. */
function firstTopPast(tops: readonly number[], y: number, from: number, to: number, orAt: boolean): number {
  let lo = from;
  let hi = to;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (tops[mid] > y || (orAt && tops[mid] === y)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The first index in [from, to) whose top is below `y` (strictly), or `to` when there is none. */
export function firstTopBelow(tops: readonly number[], y: number, from: number, to: number): number {
  return firstTopPast(tops, y, from, to, false);
}

/** The first index in [from, to) whose top is at `y` or below it, or `to` when there is none. */
export function firstTopFrom(tops: readonly number[], y: number, from: number, to: number): number {
  return firstTopPast(tops, y, from, to, true);
}

/** Where each key stands in the rows. */
export function indexByKey(rows: readonly SizedRow[]): Map<string, number> {
  const index = new Map<string, number>();
  for (let i = 0; i < rows.length; i += 1) index.set(rows[i].key, i);
  return index;
}

function windowOf(tops: readonly number[], start: number, end: number): RowWindow {
  const total = tops[tops.length - 1];
  return { start, end, before: tops[start], after: total - tops[end] };
}

/** Every row drawn: used where nothing is laid out (no scrolling to follow). */
export function fullWindow(count: number): RowWindow {
  return { start: 0, end: count, before: 0, after: 0 };
}

/**
 * The rows overlapping [viewTop − overscan, viewBottom + overscan], in the rows'
 * own coordinates, from the rows' tops (`rowTops`). At least one row is drawn when
 * there is any.
 */
export function windowAround(
  tops: readonly number[],
  viewTop: number,
  viewBottom: number,
  overscan = OVERSCAN_PX,
  keep = -1,
): RowWindow {
  const n = tops.length - 1;
  if (n <= 0) return fullWindow(0);
  // The last row whose bottom is below the area's top (the last row when none is).
  let start = firstTopBelow(tops, viewTop - overscan, 1, n) - 1;
  // One past the last row whose top is above the area's bottom.
  let end = firstTopFrom(tops, viewBottom + overscan, start + 1, n);
  // A row that must stay drawn (one being edited keeps its editor and what was typed).
  if (keep >= 0 && keep < n) {
    start = Math.min(start, keep);
    end = Math.max(end, keep + 1);
  }
  return windowOf(tops, start, end);
}

/**
 * The first window, before anything is measured: enough rows to fill `viewHeight`
 * even if every row were as short as possible, from the row at `focus` down when
 * there is one (the new-messages divider, shown at the top), else up from the end.
 */
export function initialWindow(tops: readonly number[], focus: number, viewHeight: number): RowWindow {
  const n = tops.length - 1;
  if (n <= 0) return fullWindow(0);
  const fillRows = Math.ceil(viewHeight / SHORTEST_ROW_PX) + 2;
  if (focus >= 0 && focus < n) {
    const end = Math.min(n, focus + fillRows);
    // Near the end the view cannot put the focused row at its top and shows rows above it.
    const start = Math.max(0, Math.min(focus - 2, end - fillRows));
    return windowOf(tops, start, end);
  }
  return windowOf(tops, Math.max(0, n - fillRows), n);
}

export function sameWindow(a: RowWindow, b: RowWindow): boolean {
  return a.start === b.start && a.end === b.end && a.before === b.before && a.after === b.after;
}
