// One polite live region for the whole window. Views hand it short French texts; texts
// arriving close together are batched into one announcement, and texts of the same kind
// (`key`) are merged, so a burst of messages reads as "5 nouveaux messages" rather than
// five interruptions.
import { useEffect, useState } from 'react';

export interface Announcement {
  /** Texts of one key replace or merge with each other within a batch. */
  key: string;
  text: string;
  /** What to say when several texts of this key fall in one batch; else the last one wins. */
  many?: (count: number) => string;
}

/** The pause between two announcements, during which new texts are gathered. */
export const ANNOUNCE_BATCH_MS = 1000;

interface Pending {
  text: string;
  count: number;
  many?: (count: number) => string;
}

type Listener = (text: string) => void;

export class LiveAnnouncer {
  private pending = new Map<string, Pending>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private listeners = new Set<Listener>();

  constructor(private readonly batchMs = ANNOUNCE_BATCH_MS) {}

  announce({ key, text, many }: Announcement) {
    if (!text.trim()) return;
    const before = this.pending.get(key);
    this.pending.set(key, { text, count: (before?.count ?? 0) + 1, many: many ?? before?.many });
    this.timer ??= setTimeout(() => this.flush(), this.batchMs);
  }

  /** Forgets what a key had gathered (the typing line emptied before it was read). */
  withdraw(key: string) {
    this.pending.delete(key);
  }

  subscribe(listener: Listener) {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  flush() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    const parts = [...this.pending.values()].map((p) => (p.count > 1 && p.many ? p.many(p.count) : p.text));
    this.pending.clear();
    if (parts.length === 0) return;
    const text = parts.join('. ');
    for (const listener of this.listeners) listener(text);
  }

  reset() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.pending.clear();
  }
}

/** The window's announcer. */
export const liveAnnouncer = new LiveAnnouncer();

export function announce(announcement: Announcement) {
  liveAnnouncer.announce(announcement);
}

const VISUALLY_HIDDEN = 'sr-only';

/**
 * The live region itself, drawn once by the frame. The region is emptied before each new
 * text so that a text equal to the previous one is read again.
 */
export function LiveRegion({ announcer = liveAnnouncer }: { announcer?: LiveAnnouncer }) {
  const [text, setText] = useState('');
  useEffect(() => {
    let frame = 0;
    const unsubscribe = announcer.subscribe((next) => {
      setText('');
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setText(next));
    });
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
  }, [announcer]);
  return (
    <div role="status" aria-live="polite" aria-atomic="true" className={VISUALLY_HIDDEN} data-testid="live-region">
      {text}
    </div>
  );
}
