// When an inline edit ends (saved or cancelled) the editor leaves the page with the focus in
// it. The focus goes back to what started the edit: the row's Edit button, or the control
// outside the row (the composer's Up arrow) that had it then.
import { useLayoutEffect, useRef, type RefObject } from 'react';
import { focusElement } from '../shared/focusable';

function focusedElement(): HTMLElement | null {
  const active = document.activeElement;
  return active instanceof HTMLElement && active !== document.body ? active : null;
}

/**
 * `showToolbar` brings the row's toolbar (and so its Edit button) back; the Edit button
 * takes the focus once drawn, the row itself when the message can no longer be edited.
 */
export function useEditFocusReturn(
  editing: boolean,
  rowRef: RefObject<HTMLElement | null>,
  editButtonRef: RefObject<HTMLElement | null>,
  showToolbar: () => void,
) {
  // What had the focus when the edit began, when that was outside the row.
  const startedFrom = useRef<HTMLElement | null>(null);
  const wasEditing = useRef(editing);
  const toEditButton = useRef(false);

  useLayoutEffect(() => {
    if (editing === wasEditing.current) return;
    wasEditing.current = editing;
    const row = rowRef.current;
    if (editing) {
      // The Edit button has gone with the toolbar by now: the focus is on the page or in the row.
      const active = focusedElement();
      startedFrom.current = active && row && !row.contains(active) ? active : null;
      return;
    }
    const active = focusedElement();
    // The user moved on while editing (a click elsewhere): the focus stays where they put it.
    if (active && !row?.contains(active)) return;
    if (startedFrom.current && focusElement(startedFrom.current)) return;
    if (focusElement(editButtonRef.current)) return;
    // The row holds the focus until its toolbar is drawn (and keeps it when there is no Edit button).
    focusElement(row);
    toEditButton.current = true;
    showToolbar();
  }, [editing, rowRef, editButtonRef, showToolbar]);

  // The redraw that shows the toolbar.
  useLayoutEffect(() => {
    if (!toEditButton.current) return;
    toEditButton.current = false;
    if (document.activeElement === rowRef.current) focusElement(editButtonRef.current);
  });
}
