// The last texts the user opened a result for, most recent first, kept in local storage.
import { LOCAL_KEYS } from '../../session/storageKeys';

export const RECENT_SEARCH_LIMIT = 5;

/** The stored list; anything unreadable counts as empty. */
export function readRecentSearches(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LOCAL_KEYS.recentSearches) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((e): e is string => typeof e === 'string').slice(0, RECENT_SEARCH_LIMIT) : [];
  } catch {
    return [];
  }
}

/** The text moved (or added) to the top, the list cut to five. */
export function withRecentSearch(list: readonly string[], text: string): string[] {
  return [text, ...list.filter((e) => e !== text)].slice(0, RECENT_SEARCH_LIMIT);
}

/** Adds the text to the stored list; answers the new list. */
export function rememberSearch(text: string): string[] {
  const next = withRecentSearch(readRecentSearches(), text);
  try {
    localStorage.setItem(LOCAL_KEYS.recentSearches, JSON.stringify(next));
  } catch (error) {
    console.warn('[search] recent searches not stored', error);
  }
  return next;
}

export function clearRecentSearches(): void {
  try {
    localStorage.removeItem(LOCAL_KEYS.recentSearches);
  } catch (error) {
    console.warn('[search] recent searches not cleared', error);
  }
}
