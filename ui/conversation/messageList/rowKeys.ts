// Arrow keys in the message list move the focus from message to message (each row then
// shows its toolbar, as under the pointer); Home and End go to the first and last drawn.
import type { KeyboardEvent } from 'react';

const ROW = '[data-message-id]';

export function moveBetweenRows(event: KeyboardEvent<HTMLElement>) {
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const target = event.target as HTMLElement;
  // Keys typed in a field of the list (the inline editor, a form block) stay there.
  if (target.closest('input, textarea, select, [contenteditable="true"]')) return;
  const list = event.currentTarget;
  const rows = [...list.querySelectorAll<HTMLElement>(ROW)];
  if (rows.length === 0) return;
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
      return;
  }
  if (!next) return;
  event.preventDefault();
  next.focus();
}
