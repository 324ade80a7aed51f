// The technical activity of the run: a row per event, bodies opened on demand. A long run has
// thousands of technical events: the newest rows are drawn, and earlier ones as the user
// scrolls up to them, so that a live event does not cost a pass over every row.
import { Brain, Check, ChevronDown, ChevronRight, Circle, Sparkles, Wrench, X } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { appendedSince } from '../growth';
import { statusLabel } from '../status';
import type { MissionEvent } from '../types';
import { feedRow, type FeedRow } from './derive';

/** Within this distance of the end, new rows bring the feed to its end. */
const FOLLOW_END_PX = 120;
/** Rows drawn at first, and added above each time the user scrolls near the first drawn one. */
export const FEED_ROWS_STEP = 200;
/** Within this distance of the top, the rows before the drawn ones are drawn. */
const DRAW_EARLIER_PX = 160;

function RowIcon({ row }: { row: FeedRow }) {
  const props = { size: 12, className: 'mt-0.5 shrink-0', 'aria-hidden': true } as const;
  switch (row.kind) {
    case 'thinking':
      return <Brain {...props} />;
    case 'tool':
      return <Wrench {...props} />;
    case 'tool_result':
      return row.error ? <X {...props} className="mt-0.5 shrink-0 text-red-600" /> : <Check {...props} className="mt-0.5 shrink-0 text-emerald-600" />;
    case 'subagent':
      return <Sparkles {...props} />;
    default:
      return <Circle size={6} className="mt-1.5 shrink-0" aria-hidden="true" />;
  }
}

// Events never change once taken in: a row is drawn once, not again for each new event.
const FeedRowView = memo(function FeedRowView({ event }: { event: MissionEvent }) {
  const [open, setOpen] = useState(false);
  const row = feedRow(event, statusLabel);
  if (row.kind === 'status') {
    return (
      <li className="my-1 flex items-center gap-2 text-xs tracking-wide text-gray-500 [font-variant-caps:all-small-caps]" data-feed-row="status">
        <span className="h-px flex-1 bg-gray-200" />
        {row.title}
        <span className="h-px flex-1 bg-gray-200" />
      </li>
    );
  }
  if (row.kind === 'other') {
    if (row.title === '') return null;
    return (
      <li className="flex items-start gap-2 truncate text-gray-500" data-feed-row="other">
        <RowIcon row={row} />
        <span className="truncate">{row.title}</span>
      </li>
    );
  }
  const muted = row.kind === 'thinking' || row.kind === 'tool_result' ? 'text-gray-500' : 'text-gray-700';
  const expandable = row.body.trim() !== '';
  return (
    <li className={muted} data-feed-row={row.kind}>
      <button
        type="button"
        disabled={!expandable}
        aria-expanded={expandable ? open : undefined}
        onClick={() => setOpen((shown) => !shown)}
        className="flex w-full items-start gap-2 text-left"
      >
        <RowIcon row={row} />
        <span className="min-w-0 flex-1 truncate">{row.title}</span>
        {expandable && (open ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />)}
      </button>
      {open && expandable && (
        // Focusable, so that a long body scrolls from the keyboard too.
        <pre tabIndex={0} className="mt-1 max-h-56 overflow-y-auto whitespace-pre-wrap break-words rounded bg-gray-50 p-2 font-mono text-[11px]" data-feed-body="">
          {row.body}
        </pre>
      )}
    </li>
  );
});

/** Which rows are drawn: from `from` to the end of `events`. */
interface Drawn {
  from: number;
  events: readonly MissionEvent[];
}

export function ActivityFeed({ events }: { events: readonly MissionEvent[] }) {
  const box = useRef<HTMLDivElement>(null);
  const count = events.length;
  const seen = useRef(count);
  const nearEnd = useRef(true);
  const [drawn, setDrawn] = useState<Drawn>(() => ({ from: Math.max(0, count - FEED_ROWS_STEP), events }));
  let { from } = drawn;
  if (drawn.events !== events) {
    // Followed at its end, the drawn rows move along; read higher up, they stay and grow.
    // Another list (the errors-only filter turned on or off) starts with its newest rows.
    const newest = Math.max(0, count - FEED_ROWS_STEP);
    const grown = appendedSince(drawn.events, events) !== undefined;
    if (!grown) from = newest;
    else if (nearEnd.current) from = Math.max(from, newest);
    setDrawn({ from, events });
  }
  // The height of the rows before earlier ones were put above them, to keep the view in place.
  const heightBeforeEarlier = useRef<number | null>(null);
  useLayoutEffect(() => {
    const element = box.current;
    const before = heightBeforeEarlier.current;
    heightBeforeEarlier.current = null;
    if (element && before !== null) element.scrollTop += element.scrollHeight - before;
  }, [from]);
  useEffect(() => {
    const element = box.current;
    if (!element || count === seen.current) return;
    seen.current = count;
    if (nearEnd.current) element.scrollTop = element.scrollHeight;
  }, [count]);
  const noteScroll = () => {
    const element = box.current;
    if (!element) return;
    nearEnd.current = element.scrollHeight - element.scrollTop - element.clientHeight <= FOLLOW_END_PX;
    if (from > 0 && element.scrollTop <= DRAW_EARLIER_PX && heightBeforeEarlier.current === null) {
      heightBeforeEarlier.current = element.scrollHeight;
      setDrawn({ from: Math.max(0, from - FEED_ROWS_STEP), events });
    }
  };
  return (
    <div ref={box} onScroll={noteScroll} className="max-h-80 overflow-y-auto text-xs" data-activity-feed="">
      {count === 0 ? (
        <p className="text-gray-500">Aucune activité technique pour le moment.</p>
      ) : (
        <ul className="space-y-1">
          {events.slice(from).map((event, index) => (
            <FeedRowView key={from + index} event={event} />
          ))}
        </ul>
      )}
    </div>
  );
}
