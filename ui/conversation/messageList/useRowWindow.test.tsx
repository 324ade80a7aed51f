import { act, fireEvent, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useRowWindow } from './useRowWindow';
import { OVERSCAN_PX, type SizedRow } from './windowing';

// jsdom lays nothing out: a small column layout stands in for the engine. Rows stack in their
// holder, each as tall as `measured` says (64 px, their estimate, by default); spacers are as
// tall as their style; the view is 200 px tall.
const VIEW_PX = 200;
const ROW_PX = 64;
let measured: Map<string, number>;
let layoutReads: number;
const scrollTops = new WeakMap<Element, number>();

function heightOf(el: HTMLElement): number {
  if (el.dataset.rowKey) return measured.get(el.dataset.rowKey) ?? ROW_PX;
  if (el.dataset.spacer !== undefined) return parseFloat(el.style.height);
  if (el.dataset.holder !== undefined) return [...el.children].reduce((sum, child) => sum + heightOf(child as HTMLElement), 0);
  return 0;
}

function topOf(el: HTMLElement): number {
  let top = 0;
  for (let sibling = el.previousElementSibling; sibling; sibling = sibling.previousElementSibling) top += heightOf(sibling as HTMLElement);
  return top;
}

const holderOf = (el: Element) => el.querySelector<HTMLElement>('[data-holder]')!;
const fakeLayout: Record<string, PropertyDescriptor> = {
  offsetTop: { get: read((el) => topOf(el)) },
  offsetHeight: { get: read((el) => heightOf(el)) },
  clientHeight: { get: read(() => VIEW_PX) },
  scrollHeight: { get: read((el) => heightOf(holderOf(el))) },
  scrollTop: {
    get: read((el) => scrollTops.get(el) ?? 0),
    set(this: HTMLElement, value: number) {
      const end = Math.max(0, heightOf(holderOf(this)) - VIEW_PX);
      scrollTops.set(this, Math.min(end, Math.max(0, value)));
    },
  },
};
function read(measure: (el: HTMLElement) => number) {
  return function (this: HTMLElement) {
    layoutReads += 1;
    return measure(this);
  };
}

class FakeResizeObserver {
  static current: FakeResizeObserver | null = null;
  readonly observed = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.current = this;
  }
  observe(el: Element) {
    this.observed.add(el);
  }
  unobserve(el: Element) {
    this.observed.delete(el);
  }
  disconnect() {
    this.observed.clear();
  }
  /** The engine noticing these elements' sizes. */
  report(elements: Element[]) {
    act(() => this.callback(elements.map((target) => ({ target }) as ResizeObserverEntry), this as unknown as ResizeObserver));
  }
}

function List({ rows }: { rows: readonly SizedRow[]; redrawTag?: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  const windowing = useRowWindow(rows, scroller, -1, -1);
  const { start, end, before, after } = windowing.window;
  return (
    <div ref={scroller} onScroll={windowing.sync} data-scroller>
      <div ref={windowing.rowsRef} data-holder>
        {before > 0 && <div data-spacer style={{ height: before }} />}
        {rows.slice(start, end).map((row) => (
          <div key={row.key} ref={windowing.rowRef(row.key)} data-row-key={row.key} />
        ))}
        {after > 0 && <div data-spacer style={{ height: after }} />}
      </div>
    </div>
  );
}

const messages = (prefix: string, n: number): SizedRow[] =>
  Array.from({ length: n }, (_, i) => ({ key: `${prefix}${i}`, type: 'message' as const }));

/** 100 rows, the view scrolled to row m50's top, every drawn row measured. */
function listAtRow50() {
  const rows = messages('m', 100);
  const view = render(<List rows={rows} />);
  const scroller = view.container.querySelector<HTMLElement>('[data-scroller]')!;
  const scrollTo = (top: number) => {
    scroller.scrollTop = top;
    fireEvent.scroll(scroller);
  };
  scrollTo(50 * ROW_PX);
  const drawnRows = () => [...view.container.querySelectorAll<HTMLElement>('[data-row-key]')];
  FakeResizeObserver.current!.report(drawnRows());
  const row = (key: string) => view.container.querySelector<HTMLElement>(`[data-row-key="${key}"]`);
  /** Where the row stands in the view, or null when it is not drawn. */
  const onScreen = (key: string) => {
    const el = row(key);
    return el ? el.offsetTop - scroller.scrollTop : null;
  };
  return { rows, view, scroller, scrollTo, drawnRows, onScreen };
}

beforeEach(() => {
  measured = new Map();
  layoutReads = 0;
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  for (const [name, descriptor] of Object.entries(fakeLayout)) {
    Object.defineProperty(HTMLElement.prototype, name, { ...descriptor, configurable: true });
  }
});

const jsdomLayout = Object.fromEntries(
  Object.keys(fakeLayout).map((name) => [name, Object.getOwnPropertyDescriptor(HTMLElement.prototype, name)]),
);
afterEach(() => {
  vi.unstubAllGlobals();
  for (const [name, descriptor] of Object.entries(jsdomLayout)) {
    if (descriptor) Object.defineProperty(HTMLElement.prototype, name, descriptor);
    else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
  }
});

describe('useRowWindow in a laid-out column', () => {
  it('draws only the rows near the view', () => {
    const { drawnRows, onScreen } = listAtRow50();
    expect(onScreen('m50')).toBe(0);
    expect(drawnRows().length).toBeLessThan(40);
  });

  it('keeps the row at the top of the view in place when older rows are put in front', () => {
    const { rows, view, onScreen } = listAtRow50();
    const withOlder = [...messages('old', 20), ...rows];
    view.rerender(<List rows={withOlder} />);
    expect(onScreen('m50')).toBe(0);
    view.rerender(<List rows={[...messages('older', 30), ...withOlder]} />);
    expect(onScreen('m50')).toBe(0);
  });

  it('keeps it in place when rows above it are measured taller, and sums their new heights', () => {
    const { view, scroller, drawnRows, onScreen } = listAtRow50();
    const above = drawnRows().filter((el) => Number(el.dataset.rowKey!.slice(1)) < 50);
    expect(above.length).toBeGreaterThan(0);
    for (const el of above) measured.set(el.dataset.rowKey!, 100);
    FakeResizeObserver.current!.report(above);
    expect(onScreen('m50')).toBe(0);
    // The engine's scroll event for the move: the window is then taken from the new heights.
    fireEvent.scroll(scroller);
    // The first row drawn is the first reaching below the view's top less the overscan.
    let firstTop = 0;
    let first = 0;
    const rowHeight = (i: number) => measured.get(`m${i}`) ?? ROW_PX;
    while (firstTop + rowHeight(first) <= scroller.scrollTop - OVERSCAN_PX) firstTop += rowHeight(first++);
    expect(drawnRows()[0].dataset.rowKey).toBe(`m${first}`);
    const spacer = view.container.querySelector<HTMLElement>('[data-holder] > [data-spacer]')!;
    expect(parseFloat(spacer.style.height)).toBe(firstTop);
    expect(onScreen('m50')).toBe(0);
  });

  it('reads no layout for a redraw that changed neither the rows nor the window', () => {
    const { rows, view } = listAtRow50();
    // The first commit after rows were measured reads it (the window may need them).
    layoutReads = 0;
    view.rerender(<List rows={rows} redrawTag={1} />);
    expect(layoutReads).toBeGreaterThan(0);
    layoutReads = 0;
    view.rerender(<List rows={rows} redrawTag={2} />);
    expect(layoutReads).toBe(0);
    // New rows do read it, to keep the view in place.
    view.rerender(<List rows={[...rows, ...messages('new', 1)]} redrawTag={3} />);
    expect(layoutReads).toBeGreaterThan(0);
  });
});
