// Which elements the keyboard can reach, for the focus helpers of dialogs, menus and regions.

const TABBABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[contenteditable="true"]',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** Whether the element takes part in the layout (jsdom, which lays nothing out, says yes). */
export function isShown(el: HTMLElement): boolean {
  if (el.closest('[hidden], [inert]')) return false;
  // jsdom lays nothing out: there every connected element counts as shown.
  if (typeof el.getClientRects !== 'function' || globalThis.navigator?.userAgent?.includes('jsdom')) return true;
  return el.getClientRects().length > 0;
}

/** The elements of `root` that Tab visits, in document order. */
export function tabbables(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(isShown);
}

/** Moves the focus to `el` when it is still in the page; answers whether it took it. */
export function focusElement(el: HTMLElement | null | undefined): boolean {
  if (!el || !el.isConnected) return false;
  el.focus();
  return document.activeElement === el;
}
