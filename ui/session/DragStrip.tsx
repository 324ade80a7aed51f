/** The 32-px strip along the top of a full-window view; the host drags the window from it. */
export function DragStrip() {
  return <div data-drag-region className="absolute inset-x-0 top-0 h-8" />;
}
