// Links anywhere in the window open in the system browser instead of navigating the
// window. Runs in the capture phase, before every other click handler, so a link drawn by
// any view is opened once, here. In-application links and other schemes are left alone.
import { linkTarget, openExternally } from '../conversation/content/links';

const DOCUMENT_PAGES = '/documents/files/';

/** The address a click on a link with this written address opens, or null to leave it. */
export function externalAddress(href: string, baseUrl: string): string | null {
  if (href.startsWith(DOCUMENT_PAGES)) {
    // A document's page sits under the instance's address, path included.
    const target = linkTarget(href, baseUrl);
    return target.kind === 'external' ? target.url : '';
  }
  if (href.startsWith('http://') || href.startsWith('https://')) return href;
  return null;
}

export function startLinkHandler(baseUrl: string, open: (address: string) => void = openExternally): () => void {
  const onClick = (event: MouseEvent) => {
    const node = event.target as Node | null;
    const start = node instanceof Element ? node : node?.parentElement;
    const anchor = start?.closest('a');
    const href = anchor?.getAttribute('href');
    if (!href) return;
    const address = externalAddress(href, baseUrl);
    if (address === null) return;
    event.preventDefault();
    event.stopPropagation();
    // Without a known instance a document link leads nowhere, but never into the window.
    if (address) open(address);
  };
  document.addEventListener('click', onClick, true);
  return () => document.removeEventListener('click', onClick, true);
}
