// F6 and Shift+F6 move the focus between the regions of the window — the sidebar, the
// channel and the composer — as desktop chat clients do. A region is an element carrying
// `data-region`; inside it the focus goes to its `[data-region-focus]` element, else to the
// current row (`aria-current`), else to its first element the keyboard can reach.
import { useEffect } from 'react';
import { focusElement, isShown, tabbables } from '../shared/focusable';

function shownRegions(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('[data-region]')].filter(isShown);
}

function entryOf(region: HTMLElement): HTMLElement {
  const own = (el: HTMLElement) => el.closest('[data-region]') === region;
  const marked = [...region.querySelectorAll<HTMLElement>('[data-region-focus], [aria-current="page"]')].find(own);
  // A marked wrapper hands the focus to the first element the keyboard reaches inside it.
  if (marked) return marked.tabIndex >= 0 ? marked : (tabbables(marked)[0] ?? marked);
  const first = tabbables(region).find(own);
  if (first) return first;
  if (!region.hasAttribute('tabindex')) region.setAttribute('tabindex', '-1');
  return region;
}

/** The region after (or before) the one holding the focus, wrapping around. */
export function nextRegion(regions: HTMLElement[], active: Element | null, backwards: boolean): HTMLElement | null {
  if (regions.length === 0) return null;
  // The innermost region holding the focus: the composer sits inside the channel.
  const current = active?.closest<HTMLElement>('[data-region]') ?? null;
  const at = current ? regions.indexOf(current) : -1;
  if (at < 0) return backwards ? regions[regions.length - 1] : regions[0];
  const step = backwards ? -1 : 1;
  return regions[(at + step + regions.length) % regions.length];
}

/** Moves the focus to the next region; answers whether it moved. */
export function moveToRegion(backwards: boolean): boolean {
  const target = nextRegion(shownRegions(), document.activeElement, backwards);
  return target ? focusElement(entryOf(target)) : false;
}

/** Installs F6 / Shift+F6 for the frame's lifetime; inactive while a modal dialog is open. */
export function useRegionNavigation() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'F6' || event.altKey || event.ctrlKey || event.metaKey) return;
      if (document.querySelector('[aria-modal="true"]')) return;
      event.preventDefault();
      moveToRegion(event.shiftKey);
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);
}
