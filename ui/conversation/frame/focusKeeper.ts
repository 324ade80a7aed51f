// When the focused element leaves the page (a toolbar that hides, a row redrawn, a panel
// closed), the browser drops the focus to the document body and a keyboard user starts
// again from the top. Instead the focus moves to the nearest neighbour still shown.
import { useEffect } from 'react';
import { focusElement, tabbables } from '../shared/focusable';

interface Remembered {
  element: HTMLElement;
  /** Its ancestors, nearest first, taken while it was still in the page. */
  ancestors: HTMLElement[];
}

function remember(element: HTMLElement): Remembered {
  const ancestors: HTMLElement[] = [];
  for (let node = element.parentElement; node && node !== document.body; node = node.parentElement) ancestors.push(node);
  return { element, ancestors };
}

/**
 * The neighbour of a vanished element: the first element the keyboard can reach in its
 * nearest ancestor still in the page (the rest of its row, toolbar or panel), else that
 * ancestor's region itself.
 */
export function neighbourOf(lost: Remembered): HTMLElement | null {
  for (const ancestor of lost.ancestors) {
    if (!ancestor.isConnected) continue;
    const inside = tabbables(ancestor);
    if (inside.length > 0) return inside[0];
    if (ancestor.hasAttribute('data-region')) return ancestor;
  }
  return null;
}

function isLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || active === document.documentElement;
}

/** Keeps the focus in the page while the frame is shown. */
export function useFocusKeeper() {
  useEffect(() => {
    let last: Remembered | null = null;
    let pending = 0;
    const onFocusIn = (event: FocusEvent) => {
      if (event.target instanceof HTMLElement) last = remember(event.target);
    };
    const check = () => {
      pending = 0;
      if (!last || last.element.isConnected || !isLost()) return;
      const target = neighbourOf(last);
      if (!target) return;
      if (target.hasAttribute('data-region') && !target.hasAttribute('tabindex')) target.setAttribute('tabindex', '-1');
      focusElement(target);
    };
    // After the other handlers of the change (a dialog giving the focus back) have run.
    const observer = new MutationObserver(() => {
      if (!pending && last && !last.element.isConnected) pending = window.setTimeout(check, 0);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.addEventListener('focusin', onFocusIn);
    return () => {
      observer.disconnect();
      document.removeEventListener('focusin', onFocusIn);
      window.clearTimeout(pending);
    };
  }, []);
}
