import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import type { MissionEvent } from '../types';
import { ActivityFeed, FEED_ROWS_STEP } from './ActivityFeed';

afterEach(cleanup);

const tools = (from: number, count: number): MissionEvent[] =>
  Array.from({ length: count }, (_, k) => ({ type: 'tool', seq: from + k, title: `outil ${from + k}` }));

const feed = () => document.querySelector('[data-activity-feed]') as HTMLElement;
const titles = () => [...feed().querySelectorAll('[data-feed-row]')].map((row) => row.textContent);

/** Lays the feed out as a browser would: `height` px of rows, the view at `top`. */
function layOut(height: number, top: number) {
  Object.defineProperty(feed(), 'scrollHeight', { configurable: true, value: height });
  Object.defineProperty(feed(), 'clientHeight', { configurable: true, value: 320 });
  feed().scrollTop = top;
  fireEvent.scroll(feed());
}

it('draws the newest rows of a long feed, and earlier ones as the user scrolls up to them', () => {
  const events = tools(1, FEED_ROWS_STEP * 2 + 50);
  render(<ActivityFeed events={events} />);
  expect(titles()).toHaveLength(FEED_ROWS_STEP);
  expect(titles()[0]).toBe(`outil ${FEED_ROWS_STEP + 51}`);
  expect(titles().at(-1)).toBe(`outil ${events.length}`);

  layOut(FEED_ROWS_STEP * 20, 0);
  expect(titles()).toHaveLength(FEED_ROWS_STEP * 2);
  layOut(FEED_ROWS_STEP * 40, 0);
  expect(titles()).toHaveLength(events.length);
  expect(titles()[0]).toBe('outil 1');
});

it('keeps the view on the same row when earlier rows are put above it', () => {
  render(<ActivityFeed events={tools(1, FEED_ROWS_STEP + 10)} />);
  // 20 px per row: the earlier rows add 200 px above what the user sees.
  Object.defineProperty(feed(), 'scrollHeight', { configurable: true, get: () => titles().length * 20 });
  Object.defineProperty(feed(), 'clientHeight', { configurable: true, value: 320 });
  feed().scrollTop = 40;
  fireEvent.scroll(feed());
  expect(titles()).toHaveLength(FEED_ROWS_STEP + 10);
  expect(feed().scrollTop).toBe(40 + 10 * 20);
});

it('moves the drawn rows along while followed at its end, and keeps them while the user reads higher up', () => {
  let events = tools(1, FEED_ROWS_STEP);
  const { rerender } = render(<ActivityFeed events={events} />);
  events = [...events, ...tools(FEED_ROWS_STEP + 1, 5)];
  rerender(<ActivityFeed events={events} />);
  expect(titles()).toHaveLength(FEED_ROWS_STEP);
  expect(titles().at(-1)).toBe(`outil ${FEED_ROWS_STEP + 5}`);

  // Higher up: the row being read stays drawn while new rows arrive.
  layOut(10_000, 5_000);
  const first = titles()[0];
  events = [...events, ...tools(FEED_ROWS_STEP + 6, 5)];
  rerender(<ActivityFeed events={events} />);
  expect(titles()[0]).toBe(first);
  expect(titles()).toHaveLength(FEED_ROWS_STEP + 5);
});

it('draws the newest rows of another list (the errors-only filter)', () => {
  const all = tools(1, FEED_ROWS_STEP * 3);
  const { rerender } = render(<ActivityFeed events={all} />);
  layOut(10_000, 5_000);
  const errors: MissionEvent[] = Array.from({ length: 3 }, (_, k) => ({ type: 'tool_result', seq: 10_000 + k, is_error: true }));
  rerender(<ActivityFeed events={errors} />);
  expect(titles()).toHaveLength(3);
  rerender(<ActivityFeed events={all} />);
  expect(titles()).toHaveLength(FEED_ROWS_STEP);
  expect(titles().at(-1)).toBe(`outil ${all.length}`);
});
