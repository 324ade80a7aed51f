// Where a click on a link in message content goes. The window only ever shows the
// application: a written link leads to the system browser or nowhere; only channel chips are
// in-app routes.
import type { MouseEvent } from 'react';
import { hasHost, shell } from '../../bridge';

export type LinkTarget = { kind: 'external'; url: string } | { kind: 'none' };

const OUTSIDE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/**
 * The address as written in the markup. Relative addresses ("/x", "x", "//host/x") belong to
 * the instance the message came from, as they would on its web pages: they are resolved
 * against its URL. Without a known instance they lead nowhere.
 */
export function linkTarget(href: string | null, instanceUrl: string | null | undefined): LinkTarget {
  const written = href?.trim() ?? '';
  if (written === '') return { kind: 'none' };
  let url: URL;
  try {
    const base = instanceUrl ? instanceUrl.replace(/\/+$/, '') : null;
    // "/documents/files/…" and the like sit under the instance's address, path included.
    if (base && written.startsWith('/') && !written.startsWith('//')) url = new URL(base + written);
    else url = base ? new URL(written, `${base}/`) : new URL(written);
  } catch {
    return { kind: 'none' };
  }
  return OUTSIDE_SCHEMES.has(url.protocol) ? { kind: 'external', url: url.href } : { kind: 'none' };
}

/** Hands the address to the system browser; a refusal is not the user's concern. */
export function openExternally(url: string): void {
  if (hasHost()) {
    shell.open(url).catch((error: unknown) => console.warn('[links] open refused:', error));
  } else {
    // A plain browser (development): a new tab, with no handle on this window.
    window.open(url, '_blank', 'noopener,noreferrer');
  }
}

/**
 * Click (and middle click) on anything inside a message body. Router links have already
 * taken their click; a channel chip is a route in the application's own fragment. Every
 * other link is followed here, never by the window, and the click goes no further (the
 * desktop's own interceptor would open it a second time).
 */
export function followContentLink(event: MouseEvent<HTMLElement>, instanceUrl: string | null | undefined): void {
  if (event.defaultPrevented) return;
  const node = event.target as Node;
  const start = node instanceof Element ? node : node.parentElement;
  const anchor = start?.closest('a');
  if (!anchor || !event.currentTarget.contains(anchor)) return;
  if (anchor.getAttribute('data-mention') === 'channel') return;
  event.preventDefault();
  event.stopPropagation();
  const target = linkTarget(anchor.getAttribute('href'), instanceUrl);
  if (target.kind === 'external') openExternally(target.url);
}
