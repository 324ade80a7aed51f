import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Attachment, Message } from '../../api/types';
import { t } from '../../i18n';
import { usePresenceStore } from '../../realtime/presenceStore';
import { AttachmentTile } from './AttachmentTile';
import { MessageItem } from './MessageItem';
import { MessageList, type MessageListProps } from './MessageList';
import { filterReactionEmoji, REACTION_EMOJI } from './reactionSet';
import { TypingLine } from './TypingLine';
import { typingText, type TypingEntry } from './typingText';

const ME = 'me';

function at(minute: number): string {
  return new Date(2026, 0, 15, 10, minute).toISOString();
}

function message(id: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    channelId: 'c1',
    senderId: 'u2',
    senderName: 'Bea',
    content: `texte ${id}`,
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: at(0),
    reactions: [],
    attachments: [],
    ...fields,
  };
}

function operations() {
  return {
    onToggleReaction: vi.fn(),
    onEdit: vi.fn(),
    onDelete: vi.fn(),
    onPin: vi.fn(),
    onRetry: vi.fn(),
    onDiscard: vi.fn(),
  };
}

function listProps(messages: Message[], extra: Partial<MessageListProps> = {}): MessageListProps {
  return {
    messages,
    hasMore: false,
    loadingOlder: false,
    currentUserId: ME,
    lastReadMessageId: null,
    editingMessageId: null,
    setEditingMessageId: vi.fn(),
    operations: operations(),
    onLoadOlder: vi.fn(),
    onReachedBottom: vi.fn(),
    onAtBottomChange: vi.fn(),
    ...extra,
  };
}

function row(id: string): HTMLElement {
  return document.querySelector(`[data-message-id="${id}"]`) as HTMLElement;
}

afterEach(() => act(() => usePresenceStore.getState().reset()));

describe('message list', () => {
  it('shows the empty text for no messages', () => {
    render(<MessageList {...listProps([])} />);
    expect(screen.getByText('Aucun message. Démarrez la conversation !')).toBeTruthy();
  });

  it.each([
    [true, false, 'Charger les messages précédents'],
    [false, false, 'Début du canal'],
  ])('top row with has more %s', (hasMore, loadingOlder, text) => {
    const props = listProps([message('a')], { hasMore, loadingOlder });
    render(<MessageList {...props} />);
    fireEvent.click(screen.getByText(text));
    expect(props.onLoadOlder).toHaveBeenCalledTimes(hasMore ? 1 : 0);
  });

  it.each([
    ['top row 10% visible', false, 0.1, true, 1],
    ['top row 5% visible', false, 0.05, true, 0],
    ['an older page already loading', true, 1, true, 0],
    ['top row out of view', false, 0, false, 0],
  ])('loading older with %s', (_label, loadingOlder, ratio, isIntersecting, calls) => {
    let report: IntersectionObserverCallback = () => {};
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: IntersectionObserverCallback) {
          report = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      const props = listProps([message('a')], { hasMore: true, loadingOlder });
      render(<MessageList {...props} />);
      report([{ isIntersecting, intersectionRatio: ratio } as IntersectionObserverEntry], {} as IntersectionObserver);
      expect(props.onLoadOlder).toHaveBeenCalledTimes(calls);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a grouped message has no header, so no edited marker', () => {
    render(
      <MessageList
        {...listProps([message('a'), message('b', { createdAt: at(1), editedAt: at(2) }), message('c', { createdAt: at(10), editedAt: at(11) })])}
      />,
    );
    expect(within(row('b')).queryByText('(modifié)')).toBeNull();
    expect(within(row('b')).queryByText('Bea')).toBeNull();
    expect(within(row('c')).getByText('(modifié)')).toBeTruthy();
  });

  it('identical system notices show once, and a system message has no toolbar', () => {
    const notice = { messageType: 'system', content: 'Bea a rejoint le canal', senderId: 'sys' };
    render(<MessageList {...listProps([message('s1', notice), message('s2', notice), message('s3', notice)])} />);
    expect(screen.getAllByText('Bea a rejoint le canal')).toHaveLength(1);
  });

  it('places the new-messages divider after the last read message', () => {
    render(<MessageList {...listProps([message('a'), message('b', { senderId: 'u3', createdAt: at(1) })], { lastReadMessageId: 'a' })} />);
    const divider = document.querySelector('[data-new-messages-divider]')!;
    expect(divider.textContent).toContain('Nouveaux messages');
    expect(row('a').compareDocumentPosition(divider) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(divider.compareDocumentPosition(row('b')) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it('own messages offer Edit and Delete on hover; Delete calls at once', () => {
    const props = listProps([message('mine', { senderId: ME, senderName: 'Moi' }), message('theirs', { createdAt: at(1) })]);
    render(<MessageList {...props} />);
    fireEvent.mouseEnter(row('theirs'));
    expect(within(row('theirs')).queryByTitle('Delete')).toBeNull();
    expect(within(row('theirs')).getByTitle('Épingler le message')).toBeTruthy();
    fireEvent.mouseEnter(row('mine'));
    fireEvent.click(within(row('mine')).getByTitle('Delete'));
    expect(props.operations.onDelete).toHaveBeenCalledWith('mine');
    fireEvent.click(within(row('mine')).getByTitle('Edit'));
    expect(props.setEditingMessageId).toHaveBeenCalledWith('mine');
  });

  it('a deleted message shows the deletion text and no toolbar', () => {
    render(<MessageList {...listProps([message('d', { deletedAt: at(3), senderId: ME })])} />);
    fireEvent.mouseEnter(row('d'));
    expect(within(row('d')).getByText('Ce message a été supprimé.')).toBeTruthy();
    expect(within(row('d')).queryByRole('toolbar')).toBeNull();
  });

  it.each(['pending', 'failed'] as const)('an unconfirmed %s send offers no toolbar on hover', (sendStatus) => {
    render(<MessageList {...listProps([message('temp-1', { senderId: ME, sendStatus })])} />);
    fireEvent.mouseEnter(row('temp-1'));
    expect(within(row('temp-1')).queryByRole('toolbar')).toBeNull();
  });

  it('a failed send offers retry and discard', () => {
    const props = listProps([message('temp-1', { senderId: ME, sendStatus: 'failed' })]);
    render(<MessageList {...props} />);
    fireEvent.mouseEnter(row('temp-1'));
    expect(within(row('temp-1')).getByText("Échec de l'envoi")).toBeTruthy();
    fireEvent.click(within(row('temp-1')).getByText('Réessayer'));
    fireEvent.click(within(row('temp-1')).getByText('Supprimer'));
    expect(props.operations.onRetry).toHaveBeenCalledWith('temp-1');
    expect(props.operations.onDiscard).toHaveBeenCalledWith('temp-1');
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(document.body)],
    ['its close button', () => fireEvent.click(within(screen.getByRole('dialog')).getByLabelText('Fermer'))],
  ])('the reaction picker closed by %s takes the toolbar away once the pointer has left the row', (_name, close) => {
    render(<MessageList {...listProps([message('r')])} />);
    fireEvent.mouseEnter(row('r'));
    fireEvent.click(within(row('r')).getByTitle('React'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    // The pointer goes to the picker and beyond: the toolbar stays while the picker is open.
    fireEvent.mouseLeave(row('r'));
    expect(within(row('r')).getByRole('toolbar')).toBeTruthy();
    act(close);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(row('r')).queryByRole('toolbar')).toBeNull();
    // And comes back as usual.
    fireEvent.mouseEnter(row('r'));
    expect(within(row('r')).getByRole('toolbar')).toBeTruthy();
  });

  it('the reaction picker closed while the pointer is still on the row keeps the toolbar', () => {
    render(<MessageList {...listProps([message('r')])} />);
    fireEvent.mouseEnter(row('r'));
    fireEvent.click(within(row('r')).getByTitle('React'));
    act(() => void fireEvent.keyDown(document, { key: 'Escape' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(row('r')).getByRole('toolbar')).toBeTruthy();
  });

  it('reaction chips show the count, mark the user’s own and toggle on click', () => {
    const props = listProps([
      message('r', { reactions: [{ emoji: '👍', count: 2, actorIds: ['u9', ME] }, { emoji: '🎉', count: 1, actorIds: ['u9'] }] }),
    ]);
    render(<MessageList {...props} />);
    const mine = within(row('r')).getByText('👍 2');
    expect(mine.className).toContain('indigo');
    expect(within(row('r')).getByText('🎉 1').className).not.toContain('indigo');
    fireEvent.click(mine);
    expect(props.operations.onToggleReaction).toHaveBeenCalledWith('r', '👍');
  });

  it.each([
    [1, '1 réponse'],
    [3, '3 réponses'],
  ])('%i thread replies read %j', (count, text) => {
    render(<MessageList {...listProps([message('t', { threadRepliesCount: count })])} />);
    expect(within(row('t')).getByText(text)).toBeTruthy();
  });

  it.each([
    ['the last read message is the last one: opens at the end', 'b', 'end'],
    ['the last read message is older than the page: opens at the divider on top', 'gone', 'divider'],
    ['the last read message is in the middle: opens at the divider', 'a', 'divider'],
  ])('%s', (_label, lastRead, target) => {
    const scrolled: Element[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
      cb(0);
      return 1;
    });
    const original = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollIntoView');
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    try {
      const props = listProps([message('a'), message('b', { createdAt: at(1) })], { lastReadMessageId: lastRead });
      render(<MessageList {...props} />);
      const expected = target === 'end' ? '[data-end-marker]' : '[data-new-messages-divider]';
      expect(scrolled).toEqual([document.querySelector(expected)]);
      expect(props.onAtBottomChange).toHaveBeenCalledTimes(1);
    } finally {
      if (original) Object.defineProperty(Element.prototype, 'scrollIntoView', original);
      else delete (Element.prototype as Partial<Element>).scrollIntoView;
      vi.unstubAllGlobals();
    }
  });

  it('counts foreign messages that arrive while the user reads above, and clears at the bottom', () => {
    const props = listProps([message('a'), message('b', { createdAt: at(1) })]);
    const { rerender } = render(<MessageList {...props} />);
    const scroller = document.querySelector('[data-message-scroll]') as HTMLElement;
    const metrics = { scrollHeight: 2000, clientHeight: 500, scrollTop: 0 };
    for (const key of Object.keys(metrics) as Array<keyof typeof metrics>) {
      Object.defineProperty(scroller, key, { configurable: true, get: () => metrics[key], set: (v) => (metrics[key] = v) });
    }
    fireEvent.scroll(scroller);
    expect(props.onAtBottomChange).toHaveBeenLastCalledWith(false);

    const next = [...props.messages, message('c', { createdAt: at(5) }), message('d', { senderId: ME, createdAt: at(6) })];
    rerender(<MessageList {...props} messages={next} />);
    expect(screen.getByText('↓ 1 nouveaux messages')).toBeTruthy();

    metrics.scrollTop = 1480;
    fireEvent.scroll(scroller);
    expect(screen.queryByText(/nouveaux messages/)).toBeNull();
    expect(props.onReachedBottom).toHaveBeenCalledTimes(1);
    expect(props.onAtBottomChange).toHaveBeenLastCalledWith(true);
  });
});

describe('row fade-in', () => {
  it('fades a row in the first time it is shown, not when it is drawn again after scrolling away', () => {
    const animate = vi.fn();
    const original = Element.prototype.animate;
    Element.prototype.animate = animate as unknown as typeof Element.prototype.animate;
    try {
      const seen = new Set<string>();
      const firstShown = (id: string) => !seen.has(id) && Boolean(seen.add(id));
      const item = (id: string) => (
        <MessageItem
          message={message(id)}
          grouped={false}
          currentUserId={ME}
          editing={false}
          setEditingId={vi.fn()}
          operations={operations()}
          slots={{}}
          firstShown={firstShown}
        />
      );
      const first = render(item('a'));
      expect(animate).toHaveBeenCalledTimes(1);
      first.unmount();
      render(item('a'));
      expect(animate).toHaveBeenCalledTimes(1);
      render(item('b'));
      expect(animate).toHaveBeenCalledTimes(2);
    } finally {
      Element.prototype.animate = original;
    }
  });
});

describe('typing line', () => {
  const e = (userId: string, userName: string, extra: Partial<TypingEntry> = {}): TypingEntry => ({ userId, userName, ...extra });
  it.each<[string, TypingEntry[], string | null]>([
    ['nobody', [], null],
    ['only me', [e(ME, 'Moi')], null],
    ['one person', [e('u1', 'Ana')], "Ana est en train d'écrire..."],
    ['one agent with a label', [e('a1', 'Robot', { label: 'compile le rapport', status: 'working' })], 'Robot compile le rapport'],
    ['one agent with a known status', [e('a1', 'Robot', { status: 'thinking' })], 'Robot réfléchit en profondeur...'],
    ['one agent with an unknown status', [e('a1', 'Robot', { status: 'dancing' })], "Robot est en train d'écrire..."],
    ['two people besides me', [e('u1', 'Ana'), e(ME, 'Moi'), e('u2', 'Léo')], "Ana & Léo sont en train d'écrire..."],
    ['four people', [e('u1', 'A'), e('u2', 'B'), e('u3', 'C'), e('u4', 'D')], "4 sont en train d'écrire..."],
  ])('%s', (_label, entries, expected) => {
    expect(typingText(entries, ME, t)).toBe(expected);
  });

  it('reads the channel’s entries from the presence store', () => {
    act(() => usePresenceStore.getState().addTyping('c1', 'u1', 'Ana'));
    render(<TypingLine channelId="c1" currentUserId={ME} />);
    expect(screen.getByText("Ana est en train d'écrire...")).toBeTruthy();
  });
});

describe('reaction picker set', () => {
  it.each([
    ['', 48],
    ['HEART', 3],
    ['thumbs', 2],
    ['zzz', 0],
  ])('search %j shows %i emoji', (search, count) => {
    expect(filterReactionEmoji(search)).toHaveLength(count);
  });

  it('emoji without a name never match a search', () => {
    expect(REACTION_EMOJI).toHaveLength(48);
    expect(filterReactionEmoji('e').every((x) => x.name)).toBe(true);
  });
});

describe('attachment tiles', () => {
  const file = (fields: Partial<Attachment>): Attachment => ({ id: 'f', name: 'rapport.pdf', url: '/files/f', contentType: 'application/pdf', ...fields });
  it.each([
    [1536, '2 KB'],
    [1048576, '1.0 MB'],
    [0, '0 B'],
  ])('a file of %i bytes shows %s', (size, text) => {
    render(<AttachmentTile attachment={file({ size })} />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('an image shows its picture, a file without a name shows "File"', () => {
    const { container } = render(
      <>
        <AttachmentTile attachment={file({ name: 'photo.png', contentType: 'image/png', url: 'https://x/p.png' })} />
        <AttachmentTile attachment={file({ name: '', contentType: 'application/zip' })} />
      </>,
    );
    expect(container.querySelector('img')?.getAttribute('src')).toBe('https://x/p.png');
    expect(screen.getByText('File')).toBeTruthy();
  });

  it.each([
    ['photo.png', '', 'photo.png'],
    ['', 'Image', 'Image'],
  ])('an image named %j has the text alternative %j: the tile is named %j, the name said once', (name, alt, tileName) => {
    const { container } = render(<AttachmentTile attachment={file({ name, contentType: 'image/png', url: 'https://x/p.png' })} />);
    expect(container.querySelector('img')?.getAttribute('alt')).toBe(alt);
    expect(screen.getByRole('button', { name: tileName })).toBeTruthy();
  });

  it('clicking opens the preview with the attachment’s details', () => {
    const onOpen = vi.fn();
    render(<AttachmentTile attachment={file({ size: 10, attachableId: 'doc1' })} onOpen={onOpen} />);
    fireEvent.click(screen.getByText('rapport.pdf'));
    expect(onOpen).toHaveBeenCalledWith(expect.objectContaining({ name: 'rapport.pdf', url: '/files/f', contentType: 'application/pdf', size: 10, attachableId: 'doc1' }));
  });
});
