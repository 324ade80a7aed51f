import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { Api } from '../api/catalog';
import { ApiContext } from '../api/context';
import { setHostTransport, type HostArgs } from '../bridge';
import { MessageContent } from '../conversation/content/MessageContent';
import { startLinkHandler } from './linkHandler';

const DOC = '0a1b2c3d-4e5f-6789-abcd-ef0123456789';

let invoke: Mock<(cmd: string, args: HostArgs) => Promise<unknown>>;
let stop: (() => void) | null = null;
let laterHandler: Mock<(event: Event) => void>;
let preventedBeforeLater: boolean[] = [];

beforeEach(() => {
  invoke = vi.fn(async () => null);
  setHostTransport({ invoke });
  preventedBeforeLater = [];
  // Stands for the handlers after this one; it keeps jsdom from following left-alone links.
  laterHandler = vi.fn<(event: Event) => void>((event) => {
    preventedBeforeLater.push(event.defaultPrevented);
    event.preventDefault();
  });
  document.addEventListener('click', laterHandler);
});

afterEach(() => {
  stop?.();
  stop = null;
  cleanup();
  setHostTransport(null);
  document.removeEventListener('click', laterHandler);
});

function opened(): string[] {
  return invoke.mock.calls.filter(([cmd]) => cmd === 'shell.open').map(([, args]) => (args as { path: string }).path);
}

/** Clicks the text inside an anchor; answers whether the window would follow the link. */
function clickLink(href: string): boolean {
  const anchor = document.createElement('a');
  anchor.setAttribute('href', href);
  anchor.innerHTML = '<span>lien</span>';
  document.body.appendChild(anchor);
  try {
    return fireEvent.click(anchor.firstChild!);
  } finally {
    anchor.remove();
  }
}

describe('link handler', () => {
  it.each([
    ['a document page, base without "/"', 'https://velnix.example', `/documents/files/${DOC}`, `https://velnix.example/documents/files/${DOC}`],
    ['a document page, base with "/"', 'https://velnix.example/', `/documents/files/${DOC}`, `https://velnix.example/documents/files/${DOC}`],
    ['a document page, base with a path', 'https://example.org/team/', `/documents/files/${DOC}`, `https://example.org/team/documents/files/${DOC}`],
    ['an https address', 'https://velnix.example', 'https://exemple.fr/a?b=1', 'https://exemple.fr/a?b=1'],
    ['an http address', 'https://velnix.example', 'http://exemple.fr/', 'http://exemple.fr/'],
  ])('%s opens in the system browser, the window stays', (_name, base, href, expected) => {
    stop = startLinkHandler(base);
    expect(clickLink(href)).toBe(false);
    expect(opened()).toEqual([expected]);
    // Taken before any other handler.
    expect(laterHandler).not.toHaveBeenCalled();
  });

  it.each([
    ['an in-application link', '#/channels/abc'],
    ['a mail link', 'mailto:lea@exemple.fr'],
    ['another relative address', '/velnix/api/v1/x'],
  ])('%s is left to the other handlers', (_name, href) => {
    stop = startLinkHandler('https://velnix.example');
    clickLink(href);
    expect(opened()).toEqual([]);
    expect(preventedBeforeLater).toEqual([false]);
  });

  it('opens a document chip of a message once', () => {
    stop = startLinkHandler('https://velnix.example/');
    const { container } = render(
      <ApiContext.Provider value={{ baseUrl: 'https://velnix.example/' } as Api}>
        <MessageContent content={`Voir +[Plan](${DOC})`} />
      </ApiContext.Provider>,
    );
    expect(fireEvent.click(container.querySelector('a')!)).toBe(false);
    expect(opened()).toEqual([`https://velnix.example/documents/files/${DOC}`]);
  });

  it('a refused opening is swallowed', async () => {
    invoke.mockRejectedValue(new Error('refused'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    stop = startLinkHandler('https://velnix.example');
    expect(clickLink('https://exemple.fr/')).toBe(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(warn).toHaveBeenCalled();
  });

  it('listens no more once stopped', () => {
    startLinkHandler('https://velnix.example')();
    clickLink('https://exemple.fr/');
    expect(opened()).toEqual([]);
  });
});
