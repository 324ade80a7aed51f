// Marks the document root while the window is in the background (unfocused or hidden), so
// that the stylesheet can rest endless animations there: a pulsing dot that nobody watches
// would otherwise keep the page drawing frames, and the processes awake, all day.

export const INACTIVE_ATTRIBUTE = 'data-window-inactive';

/** Follows the window's focus and the document's visibility; answers the uninstaller. */
export function installWindowActivity(win: Window = window): () => void {
  const doc = win.document;
  const update = () => {
    const active = doc.visibilityState === 'visible' && doc.hasFocus();
    doc.documentElement.toggleAttribute(INACTIVE_ATTRIBUTE, !active);
  };
  // Focus moves between elements inside the page fire blur then focus on elements, not on
  // the window; only the window's own events and visibility changes count here.
  win.addEventListener('focus', update);
  win.addEventListener('blur', update);
  doc.addEventListener('visibilitychange', update);
  update();
  return () => {
    win.removeEventListener('focus', update);
    win.removeEventListener('blur', update);
    doc.removeEventListener('visibilitychange', update);
    doc.documentElement.removeAttribute(INACTIVE_ATTRIBUTE);
  };
}
