import { useCallback, useLayoutEffect, useReducer, useRef, useState, type RefObject } from 'react';
import {
  estimateRowHeight,
  fullWindow,
  indexByKey,
  initialWindow,
  OVERSCAN_PX,
  rowTops,
  sameWindow,
  windowAround,
  type RowWindow,
  type SizedRow,
} from './windowing';

// The height of the last list's view: the next channel's list is most likely as tall,
// and its first rows are drawn before it can be measured.
let lastViewHeight: number | null = null;

/** The row at the view's top and how far below that row's top the view starts. */
interface Anchor {
  key: string;
  /** Where the row stood when taken: checked first, it saves a look-up while rows only grow below. */
  index: number;
  offset: number;
  /** The scroll position it was taken at; a different one means the user scrolled since. */
  scrollTop: number;
}

/**
 * The rows' tops for one rows array and one set of measured heights, and (built when first
 * needed) where each key stands: a commit or a scroll then costs a binary search, not passes
 * over every row.
 */
interface RowLayout {
  rows: readonly SizedRow[];
  heightsVersion: number;
  tops: number[];
  indexOf: Map<string, number> | null;
}

/** What stays in place when rows change (see `useRowWindow`). */
export type RowHold = 'anchor' | 'end' | 'none';

export interface RowWindowing {
  window: RowWindow;
  /** Goes on the element holding the rows (and their spacers). */
  rowsRef: RefObject<HTMLDivElement | null>;
  /** Goes on each drawn row's outer element; the same function for a key every time. */
  rowRef: (key: string) => (el: HTMLDivElement | null) => void;
  /** Takes the view's position after a scroll and draws the rows that came near it. */
  sync: () => void;
}

/**
 * Draws only the rows near the view of a scrolling column. The row at the top of
 * the view stays where it is on screen when rows above it are drawn, measured,
 * resized or put in front (the engine does not anchor scrolling on its own).
 * Until the view is first taken (`sync`, or a scroll) the rows at `focus` — or
 * at the end — are drawn. The row at `keep` is always drawn. Where nothing is laid
 * out (test DOMs) every row is. `hold` tells what stays in place when rows change:
 * the top row ("anchor"), the column's end ("end": a column followed at its end), or
 * nothing ("none": a scroll to the end of the column's own is under way).
 */
export function useRowWindow(
  rows: readonly SizedRow[],
  scrollRef: RefObject<HTMLDivElement | null>,
  focus: number,
  keep: number,
  hold: () => RowHold = () => 'anchor',
): RowWindowing {
  const rowsRef = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<string, number>());
  // Bumped whenever a measured height changes, so the rows' tops are summed again.
  const heightsVersion = useRef(0);
  const layout = useRef<RowLayout | null>(null);
  const elements = useRef(new Map<string, HTMLDivElement>());
  const refCallbacks = useRef(new Map<string, (el: HTMLDivElement | null) => void>());
  const anchor = useRef<Anchor | null>(null);
  const view = useRef<{ top: number; height: number } | null>(null);
  const drawn = useRef<RowWindow>(fullWindow(0));
  const currentRows = useRef(rows);
  currentRows.current = rows;
  // Engines that lay pages out all observe sizes; test DOMs do neither. Asking the
  // element for its size here would force a layout in the middle of the commit.
  const [laidOut] = useState(() => typeof ResizeObserver !== 'undefined');
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const observer = useRef<ResizeObserver | null>(null);
  const resizedSinceCommit = useRef(false);

  const heightOf = useCallback((row: SizedRow) => heights.current.get(row.key) ?? estimateRowHeight(row), []);

  const currentLayout = useCallback((): RowLayout => {
    const list = currentRows.current;
    const known = layout.current;
    if (known && known.rows === list && known.heightsVersion === heightsVersion.current) return known;
    const indexOf = known && known.rows === list ? known.indexOf : null;
    layout.current = { rows: list, heightsVersion: heightsVersion.current, tops: rowTops(list, heightOf), indexOf };
    return layout.current;
  }, [heightOf]);

  const indexOfAnchor = useCallback((a: Anchor, rowsLayout: RowLayout): number => {
    const list = rowsLayout.rows;
    if (list[a.index]?.key === a.key) return a.index;
    rowsLayout.indexOf ??= indexByKey(list);
    return rowsLayout.indexOf.get(a.key) ?? -1;
  }, []);

  const compute = useCallback((): RowWindow => {
    if (!laidOut) return fullWindow(currentRows.current.length);
    const { tops } = currentLayout();
    const seen = view.current;
    if (!seen) return initialWindow(tops, focus, lastViewHeight ?? (typeof window === 'undefined' ? 800 : window.innerHeight));
    const a = anchor.current;
    const index = a ? indexOfAnchor(a, layout.current!) : -1;
    const top = a && index >= 0 ? tops[index] + a.offset : seen.top;
    return windowAround(tops, top, top + seen.height, OVERSCAN_PX, keep);
  }, [laidOut, currentLayout, indexOfAnchor, focus, keep]);

  /** Notes the view and the drawn row at its top. */
  const takeView = useCallback(() => {
    const scroller = scrollRef.current;
    const holder = rowsRef.current;
    if (!scroller || !holder) return;
    const rowsTop = holder.offsetTop;
    const top = scroller.scrollTop - rowsTop;
    view.current = { top, height: scroller.clientHeight };
    if (scroller.clientHeight > 0) lastViewHeight = scroller.clientHeight;
    anchor.current = null;
    const list = currentRows.current;
    const { start, end } = drawn.current;
    // The first message row reaching into the view. Not a day separator: it is keyed by
    // the day's first message, which changes when an older page is put in front. Nor the
    // list's first message when another is in view: that one may join the group of the
    // page put in front of it and lose its header.
    const firstMessage = list.findIndex((r) => r.type === 'message');
    const bottom = top + scroller.clientHeight;
    for (let i = start; i < end && i < list.length; i += 1) {
      if (list[i].type !== 'message') continue;
      const el = elements.current.get(list[i].key);
      if (!el) continue;
      const rowTop = el.offsetTop - rowsTop;
      if (rowTop >= bottom) break; // after a jump the view may stand over a spacer: no anchor
      if (rowTop + el.offsetHeight <= top) continue;
      anchor.current = { key: list[i].key, index: i, offset: top - rowTop, scrollTop: scroller.scrollTop };
      if (i !== firstMessage) break;
    }
  }, [scrollRef]);

  /**
   * Puts the anchor row back where it was on screen, unless the user scrolled since (the
   * scroll's own `sync` then takes the view again) or the row is gone.
   */
  const holding = useRef(hold);
  holding.current = hold;
  const keepAnchor = useCallback(() => {
    const scroller = scrollRef.current;
    const a = anchor.current;
    const what = holding.current();
    if (scroller && what !== 'anchor') {
      // A column followed at its end: rows measured or resized above must not pull the
      // view up from the end (a small move up would read as the user leaving it). Not
      // when the view moved since it was last taken: that scroll's own handling decides.
      if (a && scroller.scrollTop !== a.scrollTop) return;
      const end = scroller.scrollHeight - scroller.clientHeight;
      if (what === 'end' && scroller.scrollTop < end - 1) scroller.scrollTop = end;
      if (a) a.scrollTop = scroller.scrollTop;
      return;
    }
    if (!scroller || !a) return;
    const el = elements.current.get(a.key);
    if (!el || scroller.scrollTop !== a.scrollTop) return;
    const wanted = el.offsetTop + a.offset;
    if (Math.abs(scroller.scrollTop - wanted) >= 1) scroller.scrollTop = wanted;
    a.scrollTop = scroller.scrollTop;
  }, [scrollRef]);

  const sync = useCallback(() => {
    if (!laidOut) return;
    takeView();
    if (!sameWindow(compute(), drawn.current)) redraw();
  }, [laidOut, takeView, compute]);

  const rowRef = useCallback((key: string) => {
    let callback = refCallbacks.current.get(key);
    if (!callback) {
      callback = (el: HTMLDivElement | null) => {
        const before = elements.current.get(key);
        if (before && before !== el) observer.current?.unobserve(before);
        if (el) {
          elements.current.set(key, el);
          observer.current?.observe(el);
        } else {
          elements.current.delete(key);
          refCallbacks.current.delete(key);
        }
      };
      refCallbacks.current.set(key, callback);
    }
    return callback;
  }, []);

  // The observer lives as long as the list and calls the latest of these.
  const latest = useRef({ keepAnchor, sync });
  latest.current = { keepAnchor, sync };

  // Rows are measured as they are drawn and whenever they change size; the view's
  // own size decides how many rows it takes.
  useLayoutEffect(() => {
    const scroller = scrollRef.current;
    if (!scroller || !laidOut) return;
    const resize = new ResizeObserver((entries) => {
      let viewResized = false;
      for (const entry of entries) {
        const el = entry.target as HTMLElement;
        const key = el.dataset.rowKey;
        if (el === scroller) viewResized = true;
        else if (key && heights.current.get(key) !== el.offsetHeight) {
          heights.current.set(key, el.offsetHeight);
          heightsVersion.current += 1;
        }
      }
      resizedSinceCommit.current = true;
      if (view.current) latest.current.keepAnchor();
      if (viewResized && view.current) latest.current.sync();
    });
    observer.current = resize;
    resize.observe(scroller);
    for (const el of elements.current.values()) resize.observe(el);
    return () => {
      resize.disconnect();
      observer.current = null;
    };
  }, [scrollRef, laidOut]);

  const win = compute();

  // After a commit that changed the rows or the drawn window, or after a resize: keep the
  // anchor row in place, then draw what the view now needs. Other commits moved no row, and
  // both steps read the layout (forcing it, when the commit changed anything else).
  const committedRows = useRef<readonly SizedRow[] | null>(null);
  useLayoutEffect(() => {
    const unchanged = committedRows.current === rows && sameWindow(drawn.current, win) && !resizedSinceCommit.current;
    drawn.current = win;
    committedRows.current = rows;
    resizedSinceCommit.current = false;
    if (!view.current || !laidOut || unchanged) return;
    keepAnchor();
    sync();
  });

  return { window: win, rowsRef, rowRef, sync };
}
