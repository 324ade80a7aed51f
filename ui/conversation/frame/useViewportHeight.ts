// Keeps the frame as tall as the visible viewport (the on-screen keyboard and zoom
// shrink it), measured at once and again after things have settled.
import { useEffect, useState } from 'react';

export const SETTLE_MS = 350;

export function measureViewportHeight(): number | null {
  const height = window.visualViewport?.height ?? window.innerHeight;
  const rounded = Math.round(height);
  return Number.isFinite(rounded) && rounded > 0 ? rounded : null;
}

const WINDOW_EVENTS = ['resize', 'orientationchange', 'pageshow'] as const;
const DOCUMENT_EVENTS = ['visibilitychange', 'focusin', 'focusout'] as const;
const VIEWPORT_EVENTS = ['resize', 'scroll'] as const;

/** The visible viewport's height in pixels, or null before a usable measurement. */
export function useViewportHeight(): number | null {
  const [height, setHeight] = useState<number | null>(() => measureViewportHeight());

  useEffect(() => {
    let settleTimer: number | undefined;
    const measure = () => {
      const next = measureViewportHeight();
      if (next !== null) setHeight(next);
    };
    const onEvent = () => {
      measure();
      window.clearTimeout(settleTimer);
      settleTimer = window.setTimeout(measure, SETTLE_MS);
    };
    const viewport = window.visualViewport;
    measure();
    for (const name of WINDOW_EVENTS) window.addEventListener(name, onEvent);
    for (const name of DOCUMENT_EVENTS) document.addEventListener(name, onEvent);
    for (const name of VIEWPORT_EVENTS) viewport?.addEventListener(name, onEvent);
    return () => {
      window.clearTimeout(settleTimer);
      for (const name of WINDOW_EVENTS) window.removeEventListener(name, onEvent);
      for (const name of DOCUMENT_EVENTS) document.removeEventListener(name, onEvent);
      for (const name of VIEWPORT_EVENTS) viewport?.removeEventListener(name, onEvent);
    };
  }, []);

  return height;
}
