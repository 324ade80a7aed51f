// Addresses of a file's page in the document space, opened in the system browser.
import type { MouseEvent } from 'react';
import { openExternally } from '../conversation/content/links';
import { resolveUrl } from '../conversation/shared';

export function documentPageUrl(attachableId: string | null | undefined, baseUrl: string | null | undefined): string {
  return resolveUrl(`/documents/files/${attachableId ?? ''}`, baseUrl);
}

/** A click on one of our links: the system browser opens it, the window stays on the app. */
export function openInBrowser(event: MouseEvent<HTMLElement>, url: string): void {
  event.preventDefault();
  event.stopPropagation();
  if (url) openExternally(url);
}
