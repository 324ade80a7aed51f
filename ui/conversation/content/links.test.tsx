import { cleanup, fireEvent, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { Api } from '../../api/catalog';
import { ApiContext } from '../../api/context';
import { setHostTransport, type HostArgs } from '../../bridge';
import { linkTarget } from './links';
import { MessageContent } from './MessageContent';

const INSTANCE = 'https://velnix.example';
const ID = '0a1b2c3d-4e5f-6789-abcd-ef0123456789';

let invoke: Mock<(cmd: string, args: HostArgs) => Promise<unknown>>;
// Stands for the desktop's own interceptor, which listens on the document.
let reachedDocument: Mock<(event: Event) => void>;

beforeEach(() => {
  invoke = vi.fn(async () => null);
  setHostTransport({ invoke });
  reachedDocument = vi.fn<(event: Event) => void>();
  document.addEventListener('click', reachedDocument);
});

afterEach(() => {
  cleanup();
  setHostTransport(null);
  document.removeEventListener('click', reachedDocument);
});

function inInstance(children: ReactNode, baseUrl: string | null = INSTANCE) {
  if (baseUrl === null) return render(<>{children}</>);
  return render(<ApiContext.Provider value={{ baseUrl } as Api}>{children}</ApiContext.Provider>);
}

function opened(): string[] {
  return invoke.mock.calls.filter(([cmd]) => cmd === 'shell.open').map(([, args]) => (args as { path: string }).path);
}

describe('links in message content', () => {
  it.each([
    ['a raw relative link', '<a href="/x">x</a>', `${INSTANCE}/x`],
    ['a relative link without a target', '<a href="x/y" target="_self">x</a>', `${INSTANCE}/x/y`],
    ['a fragment link', '<a href="#/settings">x</a>', `${INSTANCE}/#/settings`],
    ['a protocol-relative link', '<a href="//autre.example/p">x</a>', 'https://autre.example/p'],
    ['a document address', '[doc](/documents/files/abc)', `${INSTANCE}/documents/files/abc`],
    ['a document chip', `+[Plan](${ID})`, `${INSTANCE}/documents/files/${ID}`],
    ['a web link', '[site](https://exemple.fr/a?b=1)', 'https://exemple.fr/a?b=1'],
    ['a bare address', 'voir http://exemple.fr/x', 'http://exemple.fr/x'],
    ['a mail link', '<a href="mailto:lea@exemple.fr">Léa</a>', 'mailto:lea@exemple.fr'],
    ['a file link', '<a href="file:///etc/passwd">x</a>', null],
    ['a link to another scheme', '<a href="velnix://open">x</a>', null],
  ])('%s opens in the system browser or nowhere, never in the window', (_name, markup, expected) => {
    const { container } = inInstance(<MessageContent content={markup} />);
    const anchor = container.querySelector('a')!;
    const followedByWindow = fireEvent.click(anchor.firstChild ?? anchor);
    expect(followedByWindow).toBe(false);
    expect(reachedDocument).not.toHaveBeenCalled();
    expect(opened()).toEqual(expected ? [expected] : []);
  });

  it('a middle click on a relative link opens it in the system browser too', () => {
    const { container } = inInstance(<MessageContent content='<a href="/x">x</a>' />);
    expect(fireEvent(container.querySelector('a')!, new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 }))).toBe(false);
    expect(opened()).toEqual([`${INSTANCE}/x`]);
  });

  it('a relative link with no instance known leads nowhere', () => {
    const { container } = inInstance(<MessageContent content='<a href="/x">x</a>' />, null);
    expect(fireEvent.click(container.querySelector('a')!)).toBe(false);
    expect(opened()).toEqual([]);
  });

  it('a channel chip is an in-app route: the router follows it, nothing opens', () => {
    function Where() {
      return <p data-testid="where">{useLocation().pathname}</p>;
    }
    const { getByTestId, container } = inInstance(
      <MemoryRouter initialEntries={['/channels/here']}>
        <Routes>
          <Route path="*" element={<><MessageContent content={`#[canal](${ID})`} /><Where /></>} />
        </Routes>
      </MemoryRouter>,
    );
    fireEvent.click(container.querySelector('[data-mention="channel"]')!);
    expect(getByTestId('where').textContent).toBe(`/channels/${ID}`);
    expect(opened()).toEqual([]);
  });

  it('a channel chip outside the router points into the application’s own fragment', () => {
    const { container } = inInstance(<MessageContent content={`#[canal](${ID})`} />);
    const chip = container.querySelector('[data-mention="channel"]')!;
    expect(chip.getAttribute('href')).toBe(`#/channels/${ID}`);
    fireEvent.click(chip);
    expect(opened()).toEqual([]);
  });

  it.each([
    ['/documents/files/d1', 'https://velnix.example/sous/', 'https://velnix.example/sous/documents/files/d1'],
    ['x', 'https://velnix.example/sous', 'https://velnix.example/sous/x'],
    ['  https://exemple.fr  ', null, 'https://exemple.fr/'],
    ['/x', null, null],
    ['', INSTANCE, null],
    ['javascript:alert(1)', INSTANCE, null],
    ['http://[::1', INSTANCE, null],
  ])('%j with instance %j leads to %j', (href, instance, url) => {
    expect(linkTarget(href, instance)).toEqual(url ? { kind: 'external', url } : { kind: 'none' });
  });
});
