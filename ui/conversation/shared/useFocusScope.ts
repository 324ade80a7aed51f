// A dialog or menu keeps the keyboard inside while it is shown and gives the focus back to
// where it was (normally the control that opened it) when it goes.
import { useEffect, useRef, type RefObject } from 'react';
import { focusElement, tabbables } from './focusable';

export interface FocusScopeOptions {
  /** Where the focus starts: a selector inside the scope; else the first tabbable element. */
  initial?: string;
  /** Menus: arrow keys, Home and End move between the `role="menuitem"` entries. */
  menu?: boolean;
  /** Escape closes (for scopes whose owner does not handle it already). */
  onEscape?: () => void;
}

function moveInMenu(scope: HTMLElement, key: string): boolean {
  // Keys typed in a field of the menu (a section name, a status) belong to the field.
  if ((document.activeElement as HTMLElement | null)?.closest('input, textarea, select, [contenteditable="true"]')) return false;
  const items = tabbables(scope).filter((el) => el.getAttribute('role')?.startsWith('menuitem'));
  if (items.length === 0) return false;
  const at = items.indexOf(document.activeElement as HTMLElement);
  let next: number;
  if (key === 'ArrowDown') next = at < 0 ? 0 : (at + 1) % items.length;
  else if (key === 'ArrowUp') next = at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length;
  else if (key === 'Home') next = 0;
  else if (key === 'End') next = items.length - 1;
  else return false;
  return focusElement(items[next]);
}

/** Traps Tab inside `ref` while `active`, and restores the previous focus afterwards. */
export function useFocusScope(ref: RefObject<HTMLElement | null>, active: boolean, options: FocusScopeOptions = {}) {
  const { initial, menu = false, onEscape } = options;
  // Read when the key comes: owners pass a new function on every redraw, and the scope
  // must not be set up again (which would move the focus) each time.
  const escapeRef = useRef(onEscape);
  useEffect(() => {
    escapeRef.current = onEscape;
  });
  useEffect(() => {
    const scope = ref.current;
    if (!active || !scope) return undefined;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;

    if (!scope.contains(document.activeElement)) {
      const first = (initial && scope.querySelector<HTMLElement>(initial)) || tabbables(scope)[0];
      if (!focusElement(first)) {
        if (!scope.hasAttribute('tabindex')) scope.setAttribute('tabindex', '-1');
        focusElement(scope);
      }
    }

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const escape = escapeRef.current;
      if (event.key === 'Escape' && escape) {
        event.preventDefault();
        escape();
        return;
      }
      if (menu && scope.contains(document.activeElement) && moveInMenu(scope, event.key)) {
        event.preventDefault();
        return;
      }
      if (event.key !== 'Tab') return;
      const inside = tabbables(scope);
      if (inside.length === 0) {
        event.preventDefault();
        return;
      }
      const first = inside[0];
      const last = inside[inside.length - 1];
      const current = document.activeElement;
      if (!scope.contains(current)) {
        event.preventDefault();
        focusElement(event.shiftKey ? last : first);
      } else if (event.shiftKey && (current === first || current === scope)) {
        event.preventDefault();
        focusElement(last);
      } else if (!event.shiftKey && current === last) {
        event.preventDefault();
        focusElement(first);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      // Give the focus back only when it was inside the scope (or lost with it): a click
      // elsewhere that closed the scope keeps the focus where the user put it.
      const current = document.activeElement;
      if (!current || current === document.body || scope.contains(current)) focusElement(previous);
    };
  }, [ref, active, initial, menu]);
}
