import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Avatar } from './Avatar';
import { AVATAR_PALETTE, initials, paletteColor } from './avatarColor';
import { DialogFrame } from './DialogFrame';
import { formatSize } from './formatSize';
import { PresenceDot } from './PresenceDot';
import { resolveUrl } from './resolveUrl';

function rgb(hex: string): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}

describe('palette colour', () => {
  it.each([
    // hash("a") = 97 → 7; hash("ab") = 97*31+98 = 3105 → 5
    ['a', AVATAR_PALETTE[7]],
    ['ab', AVATAR_PALETTE[5]],
    ['', AVATAR_PALETTE[0]],
    [undefined, AVATAR_PALETTE[0]],
    // Long keys overflow 2^32: 3581cbcd-… must wrap as an unsigned 32-bit hash.
    ['3581cbcd-5b2a-4cdb-9d8f-1f0c2a7e3b11', AVATAR_PALETTE[referenceHash('3581cbcd-5b2a-4cdb-9d8f-1f0c2a7e3b11') % 10]],
    ['Ünïcödé ☃', AVATAR_PALETTE[referenceHash('Ünïcödé ☃') % 10]],
  ])('%s → %s', (key, colour) => {
    expect(paletteColor(key)).toBe(colour);
  });
});

/** Reference hash with exact big-integer arithmetic. */
function referenceHash(key: string): number {
  let hash = 0n;
  for (let i = 0; i < key.length; i++) hash = (hash * 31n + BigInt(key.charCodeAt(i))) % 2n ** 32n;
  return Number(hash);
}

describe('initials', () => {
  it.each([
    ['  ada   lovelace  ', 'AL'],
    ['grace', 'G'],
    ['jean luc picard', 'JL'],
    ['   ', '?'],
    ['', '?'],
    [undefined, '?'],
    ['élodie\tdurand', 'ÉD'],
  ])('%j → %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('URL resolution', () => {
  it.each([
    ['/rails/blob/1', 'https://i.example/', 'https://i.example/rails/blob/1'],
    ['rails/blob/1', 'https://i.example', 'https://i.example/rails/blob/1'],
    ['blob:https://x/1', 'https://i.example', 'blob:https://x/1'],
    ['data:image/png;base64,AA', 'https://i.example', 'data:image/png;base64,AA'],
    ['https://cdn.example/a.png', 'https://i.example', 'https://cdn.example/a.png'],
    ['http://cdn.example/a.png', 'https://i.example', 'http://cdn.example/a.png'],
    ['/a.png', '', '/a.png'],
    ['', 'https://i.example', ''],
  ])('%s against %s → %s', (url, base, expected) => {
    expect(resolveUrl(url, base)).toBe(expected);
  });
});

describe('size text', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 524288, '5.5 MB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('avatar', () => {
  it('without identifier and name takes the first colour and shows "?"', () => {
    render(<Avatar name="" />);
    const avatar = screen.getByRole('img');
    expect(avatar.style.backgroundColor).toBe(rgb(AVATAR_PALETTE[0]));
    expect(avatar.textContent).toBe('?');
  });

  it('prefers the avatar colour, then the identifier over the name', () => {
    const { rerender } = render(<Avatar name="Ada" actorId="ab" />);
    expect(screen.getByRole('img', { name: 'Ada' }).style.backgroundColor).toBe(rgb(AVATAR_PALETTE[5]));
    rerender(<Avatar name="Ada" actorId="ab" avatarColor="#123456" />);
    expect(screen.getByRole('img', { name: 'Ada' }).style.backgroundColor).toBe('rgb(18, 52, 86)');
  });

  it('falls back from a broken image to initials, and tries a new URL again', () => {
    const { container, rerender } = render(<Avatar name="Ada Lovelace" avatarUrl="/a.png" instanceUrl="https://i.example/" />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('https://i.example/a.png');
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByRole('img', { name: 'Ada Lovelace' }).textContent).toBe('AL');
    rerender(<Avatar name="Ada Lovelace" avatarUrl="/b.png" instanceUrl="https://i.example/" />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe('https://i.example/b.png');
  });

  it.each([
    [{ actorType: 'bot' }, true],
    [{ actorType: 'human', isAgent: true }, false],
    [{ isAgent: true }, true],
    [{}, false],
  ])('%j shows the robot: %s', (props, robot) => {
    render(<Avatar name="Helper" {...props} />);
    expect(screen.queryByTestId('avatar-robot') !== null).toBe(robot);
  });
});

describe('presence dot', () => {
  it.each([
    [{ status: 'away' as const }, 'absent', 'bg-yellow-400'],
    [{ status: 'agent' as const }, 'agent', 'bg-blue-500'],
    [{ online: true }, 'en ligne', 'bg-green-500'],
    [{ online: false }, 'hors ligne', 'bg-gray-400'],
    [{}, 'hors ligne', 'bg-gray-400'],
  ])('%j is %s', (props, label, colour) => {
    render(<PresenceDot {...props} />);
    expect(screen.getByRole('img', { name: label }).className).toContain(colour);
  });
});

describe('dialog frame', () => {
  afterEach(() => {
    document.getElementById('modal-portal')?.remove();
  });

  it('draws into the modal portal, locks scrolling, closes on Escape and outside click', () => {
    const portal = document.createElement('div');
    portal.id = 'modal-portal';
    document.body.appendChild(portal);
    const onClose = vi.fn();
    const { rerender } = render(
      <DialogFrame open onClose={onClose} title="Agents" size="lg" footer={<span>pied</span>}>
        <p>contenu</p>
      </DialogFrame>,
    );
    const dialog = screen.getByRole('dialog');
    expect(portal.contains(dialog)).toBe(true);
    expect(dialog.className).toContain('max-w-[32rem]');
    expect(document.body.style.overflow).toBe('hidden');
    fireEvent.mouseDown(screen.getByText('contenu'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('dialog-backdrop'));
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(onClose).toHaveBeenCalledTimes(3);
    rerender(<DialogFrame open={false} onClose={onClose} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.body.style.overflow).toBe('');
  });

  it('without a title has no header nor close button but still closes', () => {
    const onClose = vi.fn();
    render(
      <DialogFrame open onClose={onClose}>
        <p>contenu</p>
      </DialogFrame>,
    );
    expect(screen.queryByRole('button', { name: 'Fermer' })).toBeNull();
    expect(screen.queryByRole('heading')).toBeNull();
    expect(screen.getByRole('dialog').className).toContain('max-w-[28rem]');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
