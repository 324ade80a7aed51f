// The message list is one stop for Tab. Inside, the arrow keys move the focus from message
// to message (each row then shows its toolbar, as under the pointer); Home and End go to the
// first and last drawn. Tab from a message goes through that message's own controls and then
// leaves the list, instead of visiting every link and button of every message on the way to
// the composer.
import type { KeyboardEvent } from 'react';
import { tabbables } from '../shared/focusable';

const ROW = '[data-message-id]';

function isField(el: Element): boolean {
  return Boolean(el.closest('input, textarea, select, [contenteditable="true"]'));
}

/** Focuses the first element Tab reaches after (or, backwards, before) the whole list. */
function leave(list: HTMLElement, backwards: boolean): boolean {
  const all = tabbables(document.body).filter((el) => !list.contains(el) && el !== list);
  const target = backwards
    ? all.filter((el) => list.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_PRECEDING).at(-1)
    : all.find((el) => list.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
  if (!target) return false;
  target.focus();
  return true;
}

function focusOn(el: HTMLElement): boolean {
  el.focus();
  return true;
}

function moveByTab(event: KeyboardEvent<HTMLElement>, list: HTMLElement, target: HTMLElement): boolean {
  const row = target.closest<HTMLElement>(ROW);
  if (!row) {
    // The list itself and its own controls outside the messages (loading older ones).
    const own = tabbables(list).filter((el) => !el.closest(ROW));
    const at = own.indexOf(target);
    if (event.shiftKey) return at > 0 ? focusOn(own[at - 1]) : at === 0 ? focusOn(list) : false;
    return own[at + 1] ? focusOn(own[at + 1]) : leave(list, false);
  }
  const own = tabbables(row);
  const at = own.indexOf(target);
  if (event.shiftKey) return target === row ? focusOn(list) : focusOn(at > 0 ? own[at - 1] : row);
  const next = at < 0 ? own[0] : own[at + 1];
  return next ? focusOn(next) : leave(list, false);
}

function moveByArrow(event: KeyboardEvent<HTMLElement>, list: HTMLElement, target: HTMLElement): boolean {
  const rows = [...list.querySelectorAll<HTMLElement>(ROW)];
  if (rows.length === 0) return false;
  const current = target.closest<HTMLElement>(ROW);
  const at = current ? rows.indexOf(current) : -1;
  let next: HTMLElement | undefined;
  switch (event.key) {
    case 'ArrowDown':
      // From the list itself the first press lands on the last message, where reading starts.
      next = at < 0 ? rows[rows.length - 1] : rows[at + 1];
      break;
    case 'ArrowUp':
      next = at < 0 ? rows[rows.length - 1] : rows[at - 1];
      break;
    case 'Home':
      next = rows[0];
      break;
    case 'End':
      next = rows[rows.length - 1];
      break;
    default:
      return false;
  }
  next?.focus();
  return Boolean(next);
}

export function moveBetweenRows(event: KeyboardEvent<HTMLElement>) {
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const target = event.target as HTMLElement;
  // Keys typed in a field of the list (the inline editor, a form block) stay there.
  if (isField(target)) return;
  const list = event.currentTarget;
  const used = event.key === 'Tab' ? moveByTab(event, list, target) : !event.shiftKey && moveByArrow(event, list, target);
  if (used) event.preventDefault();
}
