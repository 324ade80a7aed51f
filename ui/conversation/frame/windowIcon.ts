import { useEffect } from 'react';

const ICON_SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#4f46e5" ' +
  'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">' +
  '<path d="M4 5l8 14 8-14"/><path d="M8.5 5h7"/><circle cx="12" cy="10" r="1.4"/></svg>';

export const WINDOW_ICON_HREF = `data:image/svg+xml,${encodeURIComponent(ICON_SVG)}`;

/** Puts the product logo on the window while the frame is shown. */
export function useWindowIcon(): void {
  useEffect(() => {
    const link = document.createElement('link');
    link.rel = 'icon';
    link.type = 'image/svg+xml';
    link.href = WINDOW_ICON_HREF;
    document.head.appendChild(link);
    return () => link.remove();
  }, []);
}
