// The short list of recently visited places offered by the top bar's history menu.
import { useEffect, useRef, useState } from 'react';
import type { Channel } from '../api/types';
import { useAppStore } from './appStore';

export interface HistoryEntry {
  url: string;
  /** A translation key for a page; the channel's name at the time of the visit for a channel. */
  label: string;
  /** "page", or the channel's `channelType`. */
  type: string;
  visitedAt: number;
}

export const HISTORY_LIMIT = 20;

const PAGES: Record<string, string> = {
  '/unread': 'unreadPage.title',
  '/browse': 'browseChannels',
  '/profile': 'profilePage.title',
  '/settings': 'settingsPage.title',
};

const CHANNEL_PATH = /\/channels\/([0-9a-f-]+)/;

export function buildHistoryEntry(
  path: string,
  channels: readonly Channel[],
  now: number = Date.now(),
): HistoryEntry | null {
  const url = path.split('?')[0].split('#')[0];
  const page = Object.hasOwn(PAGES, url) ? PAGES[url] : undefined;
  if (page) return { url, label: page, type: 'page', visitedAt: now };
  const match = CHANNEL_PATH.exec(url);
  if (match) {
    const channel = channels.find((c) => c.id === match[1]);
    return channel ? { url, label: channel.name, type: channel.channelType, visitedAt: now } : null;
  }
  if (url === '/' || url === '') return { url: '/', label: 'home', type: 'page', visitedAt: now };
  return null;
}

/** The entry first, then the earlier entries for other places, at most 20. */
export function recordVisit(history: readonly HistoryEntry[], entry: HistoryEntry | null): HistoryEntry[] {
  if (!entry) return history as HistoryEntry[];
  return [entry, ...history.filter((e) => e.url !== entry.url)].slice(0, HISTORY_LIMIT);
}

/**
 * The history of the application frame: records every change of `path` with the channel
 * list of the most recent store change it observed.
 */
export function useNavigationHistory(path: string): HistoryEntry[] {
  const channelsRef = useRef<readonly Channel[]>([]);
  const [history, setHistory] = useState<HistoryEntry[]>([]);

  useEffect(
    () =>
      useAppStore.subscribe((state) => {
        channelsRef.current = state.channels;
      }),
    [],
  );

  useEffect(() => {
    const entry = buildHistoryEntry(path, channelsRef.current);
    setHistory((previous) => recordVisit(previous, entry));
  }, [path]);

  return history;
}
