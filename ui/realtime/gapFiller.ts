// Feeds the open channel's live events to the dispatcher and, when their sequence numbers
// reveal missed events, replays the missing ones from the REST events endpoint, page by page.
//
// At most one replay runs at a time; further requests collapse into one queued start (the
// lowest). A replay that fails or stops at the page limit runs again at the next live event,
// or after a delay when none comes: in a quiet channel the missed events would otherwise
// stay missing.
import type { ChannelEventPage, Id } from '../api/types';
import { isRecord } from './events';

export const REPLAY_PAGE_LIMIT = 10;

/**
 * Waits before running a pending replay again without a live event, one per try in a row.
 * Short: once the network settles, missed events must show within seconds even in a
 * quiet channel, and only the open channel polls like this.
 */
export const REPLAY_RETRY_DELAYS_MS = [2000, 4000];

export interface GapFillerParams {
  channelId: Id;
  dispatch: (event: unknown) => void;
  fetchEvents: (channelId: Id, sinceSeq: number) => Promise<ChannelEventPage>;
  /** The snapshot's event sequence; null (or 0 in older callers) while there is none. */
  startingSeq: () => number | null;
  onReset: () => void;
  pageLimit?: number;
  /**
   * Runs the dispatch of one replay page; the channel subscription makes it one store
   * batch. Must run `apply` at once and let its errors through.
   */
  applyPage?: (apply: () => void) => void;
  retryDelaysMs?: readonly number[];
}

const runNow = (apply: () => void) => apply();

function seqOf(event: unknown): number | undefined {
  if (!isRecord(event)) return undefined;
  const seq = event.seq;
  return typeof seq === 'number' && Number.isFinite(seq) && seq > 0 ? seq : undefined;
}

function lower(a: number | null, b: number): number {
  return a === null ? b : Math.min(a, b);
}

export class GapFiller {
  lastSeq = 0;
  fetching = false;
  queuedStart: number | null = null;
  retryStart: number | null = null;
  cancelled = false;

  private readonly pageLimit: number;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  private retries = 0;

  constructor(private readonly params: GapFillerParams) {
    this.pageLimit = params.pageLimit ?? REPLAY_PAGE_LIMIT;
  }

  /** Runs the pending retry now, when there is one and no replay is running. */
  private runRetry(): void {
    if (this.retryStart === null || this.fetching || this.cancelled) return;
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    const start = this.retryStart;
    this.retryStart = null;
    void this.replay(start);
  }

  private scheduleRetry(): void {
    if (this.retryStart === null || this.cancelled || this.retryTimer !== undefined) return;
    const delays = this.params.retryDelaysMs ?? REPLAY_RETRY_DELAYS_MS;
    const delay = delays[Math.min(this.retries, delays.length - 1)];
    this.retries += 1;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      this.runRetry();
    }, delay);
  }

  /** The larger of the highest sequence seen and the snapshot's. */
  knownSeq(): number {
    return Math.max(this.lastSeq, this.params.startingSeq() ?? 0);
  }

  /**
   * Whether a gap can be told: something was seen, or a snapshot is there. A snapshot of a
   * channel without any event yet has sequence 0 and still counts, so missing the first
   * events of a new channel is noticed too.
   */
  private hasBaseline(): boolean {
    return this.lastSeq > 0 || this.params.startingSeq() !== null;
  }

  onEvent(event: unknown): void {
    if (this.cancelled) return;
    this.runRetry();
    const seq = seqOf(event);
    if (seq === undefined) {
      this.params.dispatch(event);
      return;
    }
    const known = this.knownSeq();
    const revealsGap = this.hasBaseline() && seq > known + 1;
    if (seq > this.lastSeq) this.lastSeq = seq;
    this.params.dispatch(event);
    if (revealsGap) void this.replay(known);
  }

  /** A snapshot at `seq` holds every event up to it: no gap lies below. */
  noteSnapshot(seq: number): void {
    if (seq > this.lastSeq) this.lastSeq = seq;
  }

  cancel(): void {
    this.cancelled = true;
    clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
  }

  /** Replays the events after `start`; resolves when this replay (and any queued one) ends. */
  async replay(start: number): Promise<void> {
    if (this.fetching) {
      this.queuedStart = lower(this.queuedStart, start);
      return;
    }
    this.fetching = true;
    let cursor = start;
    try {
      for (let pages = 0; ; pages += 1) {
        if (pages >= this.pageLimit) {
          this.retryStart = lower(this.retryStart, cursor);
          break;
        }
        const page = await this.params.fetchEvents(this.params.channelId, cursor);
        if (this.cancelled) break;
        if (page.resetRequired === true) {
          this.queuedStart = null;
          this.retryStart = null;
          // Going on from the highest sequence seen: falling back to 0 would make every
          // later live event look like a gap and trigger another replay and reload.
          this.params.onReset();
          break;
        }
        let highest = cursor;
        const events: unknown[] = Array.isArray(page.events) ? page.events : [];
        (this.params.applyPage ?? runNow)(() => {
          for (const event of events) {
            this.params.dispatch(event);
            const seq = seqOf(event);
            if (seq !== undefined && seq > highest) highest = seq;
          }
        });
        if (highest > this.lastSeq) this.lastSeq = highest;
        if (!page.hasMore || highest === cursor) {
          this.retries = 0;
          break;
        }
        cursor = highest;
      }
    } catch (error) {
      console.warn('[VELNIX-RT] event replay failed for', this.params.channelId, error);
      this.retryStart = lower(this.retryStart, start);
    } finally {
      this.fetching = false;
    }
    this.scheduleRetry();
    if (this.queuedStart !== null && !this.cancelled) {
      const next = this.queuedStart;
      this.queuedStart = null;
      await this.replay(next);
    }
  }
}
