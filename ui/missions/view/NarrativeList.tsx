// The scrolling narrative of a mission. A long mission has thousands of entries: only those
// near the view are drawn (the message list's windowing), the view follows the newest entry
// and question while the user is at the end, and stays on what the user reads higher up
// while new entries arrive.
import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { isAtBottom } from '../../conversation/messageList/following';
import { useRowWindow } from '../../conversation/messageList/useRowWindow';
import type { NarrativeEntry } from '../types';
import { createNarrativeRowsMemo } from './narrativeRows';
import { DaySeparator, NarrativeEntryView, type Person } from './NarrativeEntryView';

export interface NarrativeListProps {
  narrative: readonly NarrativeEntry[];
  /** Index of the entry shown as the mission's result card, or -1. */
  highlightIndex: number;
  /** Questions waiting below the entries: the view follows when their number changes too. */
  pendingCount: number;
  agentName?: string;
  agent: Person;
  currentUser: Person;
  /** Drawn above the entries (loading, error). */
  top: ReactNode;
  /** Drawn below the entries (questions, the empty narrative's note). */
  bottom: ReactNode;
}

// Drawn again only when one of its inputs changes: most events of a run (tool calls, metrics)
// leave the narrative as it was, and a draw costs a pass over the rows and a layout.
export const NarrativeList = memo(function NarrativeList({
  narrative,
  highlightIndex,
  pendingCount,
  agentName,
  agent,
  currentUser,
  top,
  bottom,
}: NarrativeListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [rowsOf] = useState(createNarrativeRowsMemo);
  const rows = rowsOf(narrative, agentName);
  const windowing = useRowWindow(rows, scroller, -1, -1);
  const { sync, rowsRef } = windowing;
  const { start, end, before, after } = windowing.window;

  // Whether the user is at the end, where the view follows what arrives.
  const atEnd = useRef(true);
  const onScroll = () => {
    sync();
    const el = scroller.current;
    if (el) atEnd.current = isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight);
  };

  // Before the paint, so that a new entry never shows for a frame below a view left behind.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || !atEnd.current) return;
    el.scrollTop = el.scrollHeight;
    sync();
  }, [rows.length, pendingCount, sync]);

  // At the end, the view stays there when rows are measured taller than estimated or the
  // view shrinks; keeping the top row in place would leave the newest below the view.
  useEffect(() => {
    const el = scroller.current;
    const holder = rowsRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const pin = new ResizeObserver(() => {
      if (atEnd.current && !isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight)) el.scrollTop = el.scrollHeight;
    });
    pin.observe(el);
    if (holder) pin.observe(holder);
    return () => pin.disconnect();
  }, [rowsRef]);

  return (
    <div
      ref={scroller}
      onScroll={onScroll}
      tabIndex={0}
      role="region"
      aria-label="Déroulé de la mission"
      // Positioned, so that rows measure their offsets from it; anchoring is done by the windowing.
      className="relative min-h-0 flex-1 overflow-y-auto px-4 py-2 [overflow-anchor:none]"
      data-narrative=""
    >
      {top}
      {/* A plain block holds the rows; each row contains its margins, so its measure is its height. */}
      <div ref={rowsRef}>
        {before > 0 && <div style={{ height: before }} aria-hidden="true" />}
        {rows.slice(start, end).map((row) => (
          <div key={row.key} ref={windowing.rowRef(row.key)} data-row-key={row.key} className="flow-root">
            {row.type === 'day' ? (
              <DaySeparator at={row.at} />
            ) : (
              <NarrativeEntryView
                entry={row.entry}
                continues={row.continues}
                highlightResult={row.index === highlightIndex}
                agentName={agentName}
                agent={agent}
                currentUser={currentUser}
              />
            )}
          </div>
        ))}
        {after > 0 && <div style={{ height: after }} aria-hidden="true" />}
      </div>
      {bottom}
    </div>
  );
});
