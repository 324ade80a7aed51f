import { Loader2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Message } from '../../api/types';
import { useT, type Translate } from '../../i18n';
import { useMessageAnnouncements } from './announceMessages';
import { moveBetweenRows } from './rowKeys';
import { dayLabelOf } from './dayLabel';
import {
  atBottomAfterScroll,
  followMessages,
  initialFollowState,
  isAtBottom,
  mustContinueFollowing,
  rowHold,
  type FollowState,
  type ListRest,
} from './following';
import { buildListRows } from './listRows';
import { MessageItem, type MessageOperations, type MessageSlots } from './MessageItem';
import { useRowWindow, type RowHold } from './useRowWindow';

const LOAD_MORE_VISIBILITY = 0.1;
// A smooth scroll gives a scroll event each frame; this long without one, it has ended.
const SCROLL_REST_MS = 200;
const USER_SCROLL_UP_KEYS = new Set(['ArrowUp', 'PageUp', 'Home']);

function reveal(el: Element | null, options: ScrollIntoViewOptions): void {
  // Not every engine lays out (test DOMs have no scrolling at all).
  if (el && typeof el.scrollIntoView === 'function') el.scrollIntoView(options);
}

export interface MessageListProps {
  messages: Message[];
  hasMore: boolean;
  loadingOlder: boolean;
  currentUserId: string | null | undefined;
  /** The read position when the channel was opened; fixed for the visit. */
  lastReadMessageId: string | null | undefined;
  editingMessageId: string | null;
  setEditingMessageId: (id: string | null) => void;
  operations: MessageOperations;
  onLoadOlder: () => void;
  onReachedBottom: () => void;
  onAtBottomChange: (atBottom: boolean) => void;
  slots?: MessageSlots;
}

const NO_SLOTS: MessageSlots = {};

function DaySeparator({ day, t }: { day: Date; t: Translate }) {
  const label = dayLabelOf(day, new Date());
  const text = label.kind === 'today' ? t('common.today') : label.kind === 'yesterday' ? t('common.yesterday') : label.text;
  return (
    <div className="flex items-center gap-3 px-4 py-3" role="separator">
      <div className="h-px flex-1 bg-gray-200" />
      <span className="text-xs text-gray-500">{text}</span>
      <div className="h-px flex-1 bg-gray-200" />
    </div>
  );
}

function NewMessagesDivider({ t, dividerRef }: { t: Translate; dividerRef: React.Ref<HTMLDivElement> }) {
  return (
    <div ref={dividerRef} className="flex items-center gap-3 px-4 py-2" data-new-messages-divider>
      <div className="h-px flex-1 bg-indigo-500" />
      <span className="text-xs font-medium text-indigo-600">{t('common.newMessages')}</span>
      <div className="h-px flex-1 bg-indigo-500" />
    </div>
  );
}

/** One channel's messages; created afresh for every channel. */
export function MessageList({
  messages,
  hasMore,
  loadingOlder,
  currentUserId,
  lastReadMessageId,
  editingMessageId,
  setEditingMessageId,
  operations,
  onLoadOlder,
  onReachedBottom,
  onAtBottomChange,
  slots = NO_SLOTS,
}: MessageListProps) {
  const t = useT();
  const scrollRef = useRef<HTMLDivElement>(null);
  const topRowRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const dividerRef = useRef<HTMLDivElement>(null);
  useMessageAnnouncements(messages, currentUserId);

  const atBottomRef = useRef(true);
  // A smooth scroll to the end of our own is under way; the offset and content height at
  // the last scroll event.
  const followingRef = useRef(false);
  const lastTopRef = useRef(0);
  const lastHeightRef = useRef(0);
  // Whether the first positioning has put the view where it belongs.
  const positionedRef = useRef(false);
  const bottomReportedRef = useRef(false);
  const followRef = useRef<FollowState | null>(null);
  followRef.current ??= initialFollowState(messages, currentUserId);
  const [atBottom, setAtBottom] = useState(true);
  const [newCount, setNewCount] = useState(0);

  const rows = useMemo(() => buildListRows(messages, lastReadMessageId), [messages, lastReadMessageId]);
  const dividerIndex = useMemo(() => rows.findIndex((row) => row.type === 'divider'), [rows]);
  // Only the rows near the view are drawn; this also keeps the reading position
  // when an older page is put in front.
  const editingIndex = useMemo(
    () => (editingMessageId ? rows.findIndex((row) => row.type === 'message' && row.message.id === editingMessageId) : -1),
    [rows, editingMessageId],
  );
  const rest = useCallback((): ListRest | null => {
    const el = scrollRef.current;
    if (!el) return null;
    const { scrollHeight, scrollTop, clientHeight } = el;
    return { positioned: positionedRef.current, atBottom: atBottomRef.current, following: followingRef.current, scrollHeight, scrollTop, clientHeight };
  }, []);
  const hold = useCallback((): RowHold => {
    const now = rest();
    return now ? rowHold(now) : 'anchor';
  }, [rest]);
  const windowing = useRowWindow(rows, scrollRef, dividerIndex, editingIndex, hold);
  const { sync } = windowing;
  const { start, end, before, after } = windowing.window;

  // A row fades in the first time it is shown, not each time it comes back into view.
  const shownRef = useRef(new Set<string>());
  const firstShown = useCallback((id: string) => {
    if (shownRef.current.has(id)) return false;
    shownRef.current.add(id);
    return true;
  }, []);

  // Our own smooth scroll aims at the end as it was when it started: once it comes to rest,
  // it goes on if rows arrived or grew meanwhile.
  const restTimerRef = useRef(0);
  const awaitRest = useCallback(() => {
    window.clearTimeout(restTimerRef.current);
    restTimerRef.current = window.setTimeout(() => {
      const now = rest();
      if (now && mustContinueFollowing(now)) {
        reveal(endRef.current, { behavior: 'smooth', block: 'end' });
        awaitRest();
      } else followingRef.current = false;
    }, SCROLL_REST_MS);
  }, [rest]);
  const followToEnd = useCallback(() => {
    followingRef.current = true;
    reveal(endRef.current, { behavior: 'smooth', block: 'end' });
    awaitRest();
  }, [awaitRest]);
  useEffect(() => () => window.clearTimeout(restTimerRef.current), []);
  // The user heading up ends our own scroll at once: the scroll it makes is then theirs,
  // also while rows change height under it.
  const onWheel = useCallback((event: React.WheelEvent) => {
    if (event.deltaY < 0) followingRef.current = false;
  }, []);
  const onKeyDown = useCallback((event: React.KeyboardEvent<HTMLDivElement>) => {
    if (USER_SCROLL_UP_KEYS.has(event.key)) followingRef.current = false;
    moveBetweenRows(event);
  }, []);

  const onScroll = useCallback(() => {
    sync();
    const el = scrollRef.current;
    if (!el) return;
    const flag = atBottomRef.current
      ? atBottomAfterScroll({
          scrollHeight: el.scrollHeight,
          scrollTop: el.scrollTop,
          clientHeight: el.clientHeight,
          previousTop: lastTopRef.current,
          previousHeight: lastHeightRef.current,
          following: followingRef.current,
        })
      : isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight);
    lastTopRef.current = el.scrollTop;
    lastHeightRef.current = el.scrollHeight;
    // Our own scroll ends when it comes to rest (not on nearing the end: rows measured
    // meanwhile may push the end away again) or when the user scrolls away.
    if (!flag) followingRef.current = false;
    else if (followingRef.current) awaitRest();
    if (flag !== atBottomRef.current) {
      atBottomRef.current = flag;
      setAtBottom(flag);
      onAtBottomChange(flag);
    }
    if (flag) {
      setNewCount(0);
      if (!bottomReportedRef.current) {
        bottomReportedRef.current = true;
        onReachedBottom();
      }
    }
  }, [onAtBottomChange, onReachedBottom, sync, awaitRest]);

  // First positioning: the divider at the top when there is one, else the end;
  // the frame after, the resulting position is measured and reported.
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      if (dividerRef.current) {
        reveal(dividerRef.current, { block: 'start' });
        atBottomRef.current = false;
      } else reveal(endRef.current, { block: 'end' });
      // From here a list put at its end is kept there, also when a banner appears before
      // the measure below.
      positionedRef.current = true;
      // Benchmarks and end-to-end tests wait for this mark.
      if (scrollRef.current) scrollRef.current.dataset.positioned = '';
      second = requestAnimationFrame(() => {
        const el = scrollRef.current;
        if (!el) return;
        sync();
        const flag = isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight);
        atBottomRef.current = flag;
        setAtBottom(flag);
        onAtBottomChange(flag);
      });
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
    // Once per list: a new channel gets a new list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Following and counting whenever the messages change.
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    const outcome = followMessages(followRef.current!, messages, currentUserId, atBottomRef.current);
    followRef.current = outcome.state;
    if (outcome.scrollToEnd) followToEnd();
    if (outcome.newMessages > 0) setNewCount((n) => n + outcome.newMessages);
  }, [messages, currentUserId, followToEnd]);

  const empty = messages.length === 0;

  // A list at its end stays there when its view shrinks (a banner or a bar appears above
  // it) or its rows grow (a message re-measured, a reaction added): keeping the top row in
  // place would leave the newest rows below the view, unread.
  useEffect(() => {
    const el = scrollRef.current;
    const rows = windowing.rowsRef.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const pin = new ResizeObserver(() => {
      if (positionedRef.current && atBottomRef.current && !isAtBottom(el.scrollHeight, el.scrollTop, el.clientHeight)) el.scrollTop = el.scrollHeight;
    });
    pin.observe(el);
    if (rows) pin.observe(rows);
    return () => pin.disconnect();
    // Set up again when the list first gets messages (the empty list has no scroller).
  }, [windowing.rowsRef, empty]);

  // Older pages load while the top row is in view. The row exists only once
  // the list has messages, so the watch is set up again when that changes.
  useEffect(() => {
    const row = topRowRef.current;
    if (!hasMore || !row || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting && e.intersectionRatio >= LOAD_MORE_VISIBILITY) && !loadingOlder) onLoadOlder();
      },
      { root: scrollRef.current, threshold: LOAD_MORE_VISIBILITY },
    );
    observer.observe(row);
    return () => observer.disconnect();
  }, [hasMore, loadingOlder, onLoadOlder, empty]);

  if (empty) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-gray-500">{t('common.noMessages')}</div>
    );
  }

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      {/* Positioned so that rows measure their offsets from it; anchoring is done by the list itself. */}
      <div
        ref={scrollRef}
        onScroll={onScroll}
        onWheel={onWheel}
        onKeyDown={onKeyDown}
        className="relative flex flex-1 flex-col overflow-y-auto [overflow-anchor:none]"
        // Focusable, so the keyboard scrolls it; F6 lands here in the channel.
        tabIndex={0}
        role="region"
        aria-label="Messages"
        data-region-focus
        data-message-scroll
        data-message-count={messages.length}
      >
        {hasMore ? (
          <div ref={topRowRef} className="flex justify-center py-2">
            {loadingOlder ? (
              <Loader2 className="h-4 w-4 animate-spin text-gray-400" aria-label="Chargement" />
            ) : (
              <button type="button" onClick={onLoadOlder} className="text-xs text-indigo-600 hover:underline">
                {t('common.loadMore')}
              </button>
            )}
          </div>
        ) : (
          <p className="py-2 text-center text-xs text-gray-500">{t('common.startOfChannel')}</p>
        )}
        <div className="flex-1" />
        {/* A plain block holds the rows: laying out thousands of flex items costs several times more. */}
        <div ref={windowing.rowsRef} className="shrink-0">
          {before > 0 && <div style={{ height: before }} aria-hidden="true" />}
          {rows.slice(start, end).map((row) => (
            <div key={row.key} ref={windowing.rowRef(row.key)} data-row-key={row.key} className="flow-root">
              {row.type === 'day' ? (
                <DaySeparator day={row.day} t={t} />
              ) : row.type === 'divider' ? (
                <NewMessagesDivider t={t} dividerRef={dividerRef} />
              ) : (
                <MessageItem
                  message={row.message}
                  grouped={row.grouped}
                  currentUserId={currentUserId}
                  editing={editingMessageId === row.message.id}
                  setEditingId={setEditingMessageId}
                  operations={operations}
                  slots={slots}
                  firstShown={firstShown}
                />
              )}
            </div>
          ))}
          {after > 0 && <div style={{ height: after }} aria-hidden="true" />}
        </div>
        <div className="h-4 shrink-0" />
        <div ref={endRef} data-end-marker />
      </div>
      {newCount > 0 && !atBottom && (
        <button
          type="button"
          onClick={() => reveal(endRef.current, { behavior: 'smooth', block: 'end' })}
          className="absolute bottom-3 left-1/2 -translate-x-1/2 rounded-full bg-indigo-600 px-3 py-1 text-xs font-medium text-white shadow-md"
        >
          ↓ {newCount} {t('common.unreadPage.newMessages')}
        </button>
      )}
    </div>
  );
}
