// Collapse states that survive restarts, kept in the webview's local storage.
import { useCallback, useEffect, useState } from 'react';

export const SECTION_PREFIX = 'chat_section_';
export const MISSION_GROUP_PREFIX = 'velnix_mission_ws_';

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or blocked storage only costs the remembered state.
  }
}

/**
 * A section's collapsed flag: the stored value when one exists, else the default. The
 * current value is written back at once, so later the stored value decides even when the
 * default would have changed (a new user's empty favourites stay collapsed).
 */
export function useSectionCollapsed(sectionKey: string, defaultCollapsed: boolean): [boolean, () => void] {
  const storageKey = SECTION_PREFIX + sectionKey;
  const [collapsed, setCollapsed] = useState(() => {
    const stored = readStored(storageKey);
    return stored === null ? defaultCollapsed : stored === 'true';
  });
  useEffect(() => {
    writeStored(storageKey, collapsed ? 'true' : 'false');
  }, [storageKey, collapsed]);
  const toggle = useCallback(() => setCollapsed((was) => !was), []);
  return [collapsed, toggle];
}

/** A mission workspace group: open unless "1" is stored; the new state is stored on each toggle. */
export function useMissionGroupCollapsed(groupKey: string): [boolean, () => void] {
  const storageKey = MISSION_GROUP_PREFIX + groupKey;
  const [collapsed, setCollapsed] = useState(() => readStored(storageKey) === '1');
  const toggle = useCallback(() => {
    setCollapsed((was) => {
      const next = !was;
      writeStored(storageKey, next ? '1' : '0');
      return next;
    });
  }, [storageKey]);
  return [collapsed, toggle];
}
