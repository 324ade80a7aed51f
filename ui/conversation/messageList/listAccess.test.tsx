import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect, useRef, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../../api/types';
import { usePresenceStore } from '../../realtime/presenceStore';
import { liveAnnouncer, type Announcement } from '../shared/liveAnnouncer';
import { spokenText } from './announceMessages';
import type { MessageSlots } from './MessageItem';
import { MessageList, type MessageListProps } from './MessageList';
import { TypingLine } from './TypingLine';

const ME = 'me';

function message(id: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    channelId: 'c1',
    senderId: 'u2',
    senderName: 'Julien Bernard',
    content: `texte ${id}`,
    messageType: 'text',
    threadRepliesCount: 0,
    mentionedActorIds: [],
    mentionedDocumentIds: [],
    createdAt: new Date(2026, 0, 15, 10, 0).toISOString(),
    reactions: [],
    attachments: [],
    ...fields,
  };
}

function props(messages: Message[]): MessageListProps {
  return {
    messages,
    hasMore: false,
    loadingOlder: false,
    currentUserId: ME,
    lastReadMessageId: null,
    editingMessageId: null,
    setEditingMessageId: vi.fn(),
    operations: { onToggleReaction: vi.fn(), onEdit: vi.fn(), onDelete: vi.fn(), onPin: vi.fn(), onRetry: vi.fn(), onDiscard: vi.fn() },
    onLoadOlder: vi.fn(),
    onReachedBottom: vi.fn(),
    onAtBottomChange: vi.fn(),
  };
}

afterEach(() => {
  vi.restoreAllMocks();
  liveAnnouncer.reset();
  act(() => usePresenceStore.getState().reset());
});

const spoken = (spy: { mock: { calls: unknown[][] } }) => spy.mock.calls.map(([a]) => (a as { text: string }).text);

describe('announcements of the open channel', () => {
  it('says nothing of what the channel held when opened, then each message others post, in French', () => {
    const spy = vi.spyOn(liveAnnouncer, 'announce');
    const first = [message('a'), message('b')];
    const view = render(<MessageList {...props(first)} />);
    expect(spy).not.toHaveBeenCalled();
    const later = [
      ...first,
      message('c', { content: 'Bonjour **@[Léa Moreau](0a1b-2c)**, voir `ceci`' }),
      message('temp-1', { senderId: ME, content: 'le mien, en route' }),
      message('d', { senderId: ME, content: 'le mien' }),
      message('e', { messageType: 'system', content: 'Julien a rejoint le canal' }),
    ];
    view.rerender(<MessageList {...props(later)} />);
    expect(spoken(spy)).toEqual(['Julien Bernard : Bonjour Léa Moreau, voir ceci']);
    expect((spy.mock.calls[0][0] as Announcement).many?.(3)).toBe('3 nouveaux messages');
  });

  it('says "Échec de l\'envoi" once when a send fails', () => {
    const spy = vi.spyOn(liveAnnouncer, 'announce');
    const pending = message('temp-9', { senderId: ME, sendStatus: 'pending' });
    const view = render(<MessageList {...props([message('a'), pending])} />);
    view.rerender(<MessageList {...props([message('a'), { ...pending, sendStatus: 'failed' }])} />);
    view.rerender(<MessageList {...props([message('a'), { ...pending, sendStatus: 'failed', content: 'x' }])} />);
    expect(spoken(spy)).toEqual(["Échec de l'envoi"]);
  });

  it('reads the typing line through the live region, and withdraws it when it empties', () => {
    const announce = vi.spyOn(liveAnnouncer, 'announce');
    const withdraw = vi.spyOn(liveAnnouncer, 'withdraw');
    render(<TypingLine channelId="c1" currentUserId={ME} />);
    act(() => usePresenceStore.getState().addTyping('c1', 'u2', 'Léa'));
    expect(spoken(announce).at(-1)).toMatch(/^Léa /);
    act(() => usePresenceStore.setState({ typingUsers: {} }));
    expect(withdraw).toHaveBeenCalledWith('typing');
  });

  it.each([
    ['a mention token reads as the name', '@[Léa](ab-12) et +[Plan.pdf](cd-34) dans #[général](ef-56)', 'Léa et Plan.pdf dans général'],
    ['Markdown signs are dropped', '**gras** _souligné_ ~~barré~~ `code`', 'gras souligné barré code'],
    ['a code block is left out', 'avant\n```js\nconst x = 1;\n```\naprès', 'avant après'],
    ['a long text is cut with an ellipsis', 'a'.repeat(200), `${'a'.repeat(140)}…`],
  ])('spoken text: %s', (_name, content, expected) => {
    expect(spokenText(content)).toBe(expected);
  });
});

describe('the message list from the keyboard', () => {
  const focusedRow = () => document.activeElement?.getAttribute('data-message-id');

  it('is one stop for Tab; the arrows, Home and End move between messages, each showing its toolbar', () => {
    render(<MessageList {...props([message('a'), message('b', { senderId: ME }), message('c')])} />);
    const list = document.querySelector<HTMLElement>('[data-message-scroll]')!;
    expect(list.tabIndex).toBe(0);
    expect(list.getAttribute('aria-label')).toBe('Messages');
    list.focus();
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(focusedRow()).toBe('c');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(focusedRow()).toBe('b');
    // The focused row shows the toolbar, with the actions on one's own message.
    expect(within(document.activeElement as HTMLElement).getByRole('button', { name: 'Supprimer' })).toBeTruthy();
    fireEvent.keyDown(document.activeElement!, { key: 'Home' });
    expect(focusedRow()).toBe('a');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
    expect(focusedRow()).toBe('a');
    fireEvent.keyDown(document.activeElement!, { key: 'End' });
    expect(focusedRow()).toBe('c');
  });

  it('leaves the arrows to a field inside a message (the inline editor, a form)', () => {
    render(<MessageList {...props([message('a'), message('b')])} />);
    const field = document.createElement('input');
    document.querySelector('[data-message-id="a"]')!.appendChild(field);
    field.focus();
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(field);
  });
});

describe('Tab through the message list', () => {
  const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey });
  const withLink = (id: string, minute: number) =>
    message(id, { content: `voir https://exemple.fr/${id}`, createdAt: new Date(2026, 0, 15, 10, minute).toISOString() });

  function renderWithNeighbours() {
    render(
      <>
        <button type="button">Avant</button>
        <MessageList {...props([withLink('a', 0), withLink('b', 30), withLink('c', 59)])} />
        <button type="button">Après</button>
      </>,
    );
    return document.querySelector<HTMLElement>('[data-message-scroll]')!;
  }

  it('is one stop: Tab from the list goes past every message to what follows', () => {
    const list = renderWithNeighbours();
    list.focus();
    tab();
    expect(document.activeElement?.textContent).toBe('Après');
  });

  it("from a message, visits that message's own controls only, then leaves the list", () => {
    const list = renderWithNeighbours();
    list.focus();
    fireEvent.keyDown(list, { key: 'End' });
    const row = document.activeElement as HTMLElement;
    expect(row.getAttribute('data-message-id')).toBe('c');
    const visited: string[] = [];
    for (let i = 0; i < 10 && document.activeElement?.textContent !== 'Après'; i += 1) {
      tab();
      if (document.activeElement?.textContent !== 'Après') {
        expect(row.contains(document.activeElement)).toBe(true);
        visited.push(document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');
      }
    }
    expect(document.activeElement?.textContent).toBe('Après');
    expect(visited).toContain('https://exemple.fr/c');
    expect(visited).not.toContain('https://exemple.fr/b');
    // Shift+Tab walks back through the same controls to the row, then to the list.
    screen.getByText('https://exemple.fr/c').focus();
    tab(true);
    tab(true);
    expect(document.activeElement).toBe(row);
    tab(true);
    expect(document.activeElement).toBe(list);
  });
});

describe('the focus when an inline edit ends', () => {
  /** Stands for the inline editor: it takes the focus once shown, Enter saves and Escape cancels. */
  function FakeEditor({ content, onSave, onCancel }: { content: string; onSave: (text: string) => void; onCancel: () => void }) {
    const field = useRef<HTMLTextAreaElement>(null);
    useEffect(() => field.current?.focus(), []);
    return (
      <textarea
        ref={field}
        aria-label="Modifier le message"
        defaultValue={content}
        onKeyDown={(event) => {
          if (event.key === 'Escape') onCancel();
          if (event.key === 'Enter') onSave(`${content} (modifié)`);
        }}
      />
    );
  }
  const slots: MessageSlots = {
    renderEditor: ({ message: edited, onSave, onCancel }) => <FakeEditor content={edited.content} onSave={onSave} onCancel={onCancel} />,
  };
  let startEditing: (id: string) => void = () => {};

  /** The list with its editing state, and the composer next to it. */
  function EditingList() {
    const [editingId, setEditingId] = useState<string | null>(null);
    startEditing = setEditingId;
    return (
      <>
        <MessageList
          {...props([message('a'), message('b', { senderId: ME })])}
          editingMessageId={editingId}
          setEditingMessageId={setEditingId}
          slots={slots}
        />
        <div contentEditable aria-label="Rédaction" tabIndex={0} />
      </>
    );
  }

  const row = () => document.querySelector<HTMLElement>('[data-message-id="b"]')!;
  const editor = () => screen.getByRole('textbox', { name: 'Modifier le message' });

  it.each(['Escape', 'Enter'])("goes back to the row's Edit button after %s", (key) => {
    render(<EditingList />);
    act(() => row().focus());
    const edit = within(row()).getByRole('button', { name: 'Modifier' });
    act(() => edit.focus());
    fireEvent.click(edit);
    expect(document.activeElement).toBe(editor());
    fireEvent.keyDown(editor(), { key });
    expect(screen.queryByRole('textbox', { name: 'Modifier le message' })).toBeNull();
    expect(document.activeElement).toBe(within(row()).getByRole('button', { name: 'Modifier' }));
  });

  it('goes back to the composer when the edit was started from there (Up arrow)', () => {
    render(<EditingList />);
    const composer = screen.getByLabelText('Rédaction');
    act(() => composer.focus());
    act(() => startEditing('b'));
    expect(document.activeElement).toBe(editor());
    fireEvent.keyDown(editor(), { key: 'Escape' });
    expect(document.activeElement).toBe(composer);
  });

  it('leaves the focus where the user put it when it left the editor before the edit ended', () => {
    render(<EditingList />);
    act(() => startEditing('b'));
    const elsewhere = within(document.querySelector<HTMLElement>('[data-message-id="a"]')!).getAllByRole('button')[0];
    act(() => elsewhere.focus());
    act(() => startEditing(null as unknown as string));
    expect(document.activeElement).toBe(elsewhere);
  });
});
