import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../state/appStore';
import { Composer, type ComposerHandle, type ComposerProps } from './Composer';
import { DRAFT_DELAY_MS } from './draftKeeper';
import { editorIn, fakeApi, installLayoutShims, WithApi, type FakeApi } from './testSupport';
import { resetComposerSessions } from './composerSessions';

beforeAll(installLayoutShims);

const LEA = '0a1b2c3d-0000-4000-8000-00000000abcd';
const ACTORS = [
  { id: LEA, name: 'Léa', type: 'User', isMember: true },
  { id: 'b0b', displayName: 'Robot', type: 'Agents::Agent', isMember: true },
  { id: 'c0c', label: 'Zed', type: 'User', isMember: false },
];

let fake: FakeApi;

beforeEach(() => {
  localStorage.clear();
  resetComposerSessions();
  useAppStore.setState({ drafts: {} });
  fake = fakeApi();
  fake.get.mockImplementation(async (path: string) => (path.includes('mentionable_actors') ? ACTORS : []));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function mount(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn();
  const ref = createRef<ComposerHandle>();
  const all: ComposerProps = { channelId: 'c1', onSend, ref, ...props };
  const view = render(
    <WithApi api={fake.api}>
      <Composer {...all} />
    </WithApi>,
  );
  const editor = editorIn(view.container);
  const rerender = (next: Partial<ComposerProps>) =>
    view.rerender(
      <WithApi api={fake.api}>
        <Composer {...all} {...next} />
      </WithApi>,
    );
  const key = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(editor.view.dom, { key, ...init });
  return { ...view, editor, onSend, ref, rerender, key };
}

describe('styles', () => {
  it('adds and removes no stylesheet as editors come and go (that would restyle the whole page)', () => {
    const sheets = () => document.head.querySelectorAll('style').length;
    const before = sheets();
    const first = mount();
    expect(sheets()).toBe(before);
    first.unmount();
    mount({ channelId: 'c2' });
    expect(sheets()).toBe(before);
    expect(document.querySelector('style[data-tiptap-style]')).toBeNull();
  });
});

describe('keyboard', () => {
  it('sends the markup on Enter and clears the editor', () => {
    const { editor, onSend, key } = mount();
    act(() => {
      editor.commands.insertContent('Bonjour ');
      editor.chain().toggleBold().insertContent('monde').run();
    });
    key('Enter');
    expect(onSend).toHaveBeenCalledWith('Bonjour **monde**', undefined);
    expect(editor.isEmpty).toBe(true);
  });

  it('inserts a line break on Shift+Enter, sent as a line feed', () => {
    const { editor, onSend, key } = mount();
    act(() => {
      editor.commands.insertContent('un');
    });
    key('Enter', { shiftKey: true });
    act(() => {
      editor.commands.insertContent('deux');
    });
    expect(onSend).not.toHaveBeenCalled();
    key('Enter');
    expect(onSend).toHaveBeenCalledWith('un\ndeux', undefined);
  });

  it('keeps writing code on Shift+Enter inside a code block', () => {
    const { editor, onSend, key } = mount();
    act(() => {
      editor.commands.setCodeBlock({ language: 'py' });
      editor.commands.insertContent('a = 1');
    });
    key('Enter', { shiftKey: true });
    act(() => void editor.commands.insertContent('b = 2'));
    key('Enter');
    expect(onSend).toHaveBeenCalledWith('```py\na = 1\nb = 2\n```', undefined);
  });

  it.each([
    ['empty', '', true],
    ['only blanks', '   ', true],
    ['text', 'x', false],
  ])('Up arrow in a composer holding %s', (_name, text, edits) => {
    const onEditLastMessage = vi.fn();
    const { editor, key } = mount({ onEditLastMessage });
    if (text) act(() => void editor.commands.insertContent(text));
    key('ArrowUp');
    expect(onEditLastMessage).toHaveBeenCalledTimes(edits ? 1 : 0);
  });

  it('sends nothing for a blank editor or while disabled', () => {
    const first = mount();
    act(() => void first.editor.commands.insertContent('   '));
    first.key('Enter');
    expect(first.onSend).not.toHaveBeenCalled();
    cleanup();
    const second = mount({ disabled: true });
    act(() => void second.editor.commands.insertContent('x'));
    second.key('Enter');
    expect(second.onSend).not.toHaveBeenCalled();
  });
});

describe('suggestions', () => {
  async function openActors(view: ReturnType<typeof mount>, typed = '@l') {
    act(() => void view.editor.commands.insertContent(typed));
    await screen.findByRole('listbox');
  }

  it('asks for actors of the channel with the query, and lists them with their notes', async () => {
    const view = mount();
    await openActors(view, '@lé a');
    expect(fake.get).toHaveBeenLastCalledWith('/velnix/api/v1/channels/c1/mentionable_actors?q=l%C3%A9%20a', expect.anything());
    const rows = screen.getAllByRole('option').map((row) => row.textContent);
    expect(rows).toEqual(['Léa', 'Robotagent', 'ZedNot in channel']);
    // The header row stands right before the first actor outside the channel.
    expect(screen.getByRole('listbox').textContent).toBe('LéaRobotagentNot in channelZedNot in channel');
  });

  it.each([
    ['Enter', [], 'Léa'],
    ['Tab', [], 'Léa'],
    ['Enter', ['ArrowDown'], 'Robot'],
    ['Enter', ['ArrowUp'], 'Zed'],
  ])('%s after %j chooses the highlighted row and does not send', async (chooseKey, moves, label) => {
    const view = mount();
    await openActors(view);
    for (const move of moves) view.key(move);
    view.key(chooseKey);
    expect(view.onSend).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    const chip = view.editor.getJSON().content?.[0].content?.[0];
    expect(chip).toMatchObject({ type: 'mentionActor', attrs: { label } });
    // Exactly one blank follows the chip; then Enter sends.
    act(() => void view.editor.commands.insertContent('salut'));
    view.key('Enter');
    expect(view.onSend.mock.calls[0][0]).toMatch(new RegExp(`^@\\[${label}\\]\\([0-9a-f-]+\\) salut$`));
  });

  it('closes on Escape, leaving Enter to send again', async () => {
    const view = mount();
    await openActors(view);
    view.key('Escape');
    await waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    view.key('Enter');
    expect(view.onSend).toHaveBeenCalledWith('@l', undefined);
  });

  it.each(['@zz', '#zz', '+zz', 'voir @'])('sends on Enter after %j that matches nothing', async (typed) => {
    fake.get.mockResolvedValue([]);
    const view = mount();
    act(() => void view.editor.commands.insertContent(typed));
    await waitFor(() => expect(fake.get).toHaveBeenCalled());
    await act(async () => {});
    expect(screen.queryByRole('listbox')).toBeNull();
    view.key('Enter');
    expect(view.onSend).toHaveBeenCalledWith(typed, undefined);
    expect(view.editor.isEmpty).toBe(true);
  });

  it('opens nothing for "@" right after a letter', async () => {
    const view = mount();
    act(() => void view.editor.commands.insertContent('mail@l'));
    await act(async () => {});
    expect(fake.get).not.toHaveBeenCalled();
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it.each([
    ['+', '/velnix/api/v1/channels/c1/mentionable_documents'],
    ['+pl an', '/velnix/api/v1/channels/c1/mentionable_documents?q=pl%20an'],
    ['@', '/velnix/api/v1/channels/c1/mentionable_actors?q='],
    ['#', '/velnix/api/v1/channels/c1/mentionable_channels?q='],
    ['#gé', '/velnix/api/v1/channels/c1/mentionable_channels?q=g%C3%A9'],
  ])('typing %j asks %s', async (typed, path) => {
    fake.get.mockResolvedValue([{ id: 'd1', name: 'plan.md', contentType: 'text/markdown', channelType: 'private' }]);
    const view = mount();
    act(() => void view.editor.commands.insertContent(typed));
    await screen.findByRole('listbox');
    expect(fake.get).toHaveBeenLastCalledWith(path, expect.anything());
  });

  it('writes a chosen channel as a channel token', async () => {
    fake.get.mockResolvedValue([{ id: 'c0ffee', name: 'général', channelType: 'public' }]);
    const view = mount();
    act(() => void view.editor.commands.insertContent('voir #gé'));
    await screen.findByRole('listbox');
    view.key('Enter');
    await waitFor(() => expect(screen.queryByRole('listbox')).toBeNull());
    view.key('Enter');
    expect(view.onSend).toHaveBeenCalledWith('voir #[général](c0ffee)', undefined);
  });

  it('lists matching built-in commands for "/" at the start of a line', async () => {
    const view = mount();
    act(() => void view.editor.commands.insertContent('/sta'));
    await screen.findByRole('listbox');
    expect(screen.getAllByRole('option').map((row) => row.textContent)).toEqual(['/statusStatut des agents']);
    expect(fake.get).not.toHaveBeenCalled();
  });

  it('shows no popup when the request fails', async () => {
    fake.get.mockRejectedValue(new Error('offline'));
    const view = mount();
    act(() => void view.editor.commands.insertContent('@x'));
    await act(async () => {});
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('drafts', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });

  it('saves 500 ms after the last change, in storage and store', () => {
    const { editor } = mount();
    act(() => void editor.commands.insertContent('brouillon'));
    act(() => void vi.advanceTimersByTime(DRAFT_DELAY_MS - 1));
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(localStorage.getItem('velnix_draft_c1')).toBe('brouillon');
    expect(useAppStore.getState().drafts.velnix_draft_c1).toBe('brouillon');
    act(() => {
      editor.commands.clearContent(true);
      vi.advanceTimersByTime(DRAFT_DELAY_MS);
    });
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
    expect(useAppStore.getState().drafts.velnix_draft_c1).toBeUndefined();
  });

  it('keeps a draft typed just before switching channels and restores it on return', () => {
    const view = mount();
    act(() => void view.editor.commands.insertContent('vite'));
    view.rerender({ channelId: 'c2' });
    expect(localStorage.getItem('velnix_draft_c1')).toBe('vite');
    expect(useAppStore.getState().drafts.velnix_draft_c1).toBeUndefined();
    expect(view.editor.isEmpty).toBe(true);
    act(() => void view.editor.commands.insertContent('ailleurs'));
    view.rerender({ channelId: 'c1' });
    expect(view.editor.getText()).toBe('vite');
    expect(localStorage.getItem('velnix_draft_c2')).toBe('ailleurs');
  });

  it('restores a stored draft after a restart, chips included', () => {
    const draft = `**hi** @[Léa "L" & co](${LEA})\n- un\n- deux`;
    localStorage.setItem('velnix_draft_c3', draft);
    const onTyping = vi.fn();
    const view = mount({ channelId: 'c3', onTyping });
    expect(view.editor.getJSON().content?.[0].content?.[2]).toMatchObject({ type: 'mentionActor', attrs: { id: LEA } });
    view.key('Enter');
    expect(view.onSend).toHaveBeenCalledWith(draft, undefined);
    // Loading and clearing are not typing.
    expect(onTyping).not.toHaveBeenCalled();
    expect(localStorage.getItem('velnix_draft_c3')).toBeNull();
  });

  it('uses a thread key and reports typing for user edits', () => {
    const onTyping = vi.fn();
    const view = mount({ parentId: 'p9', onTyping });
    act(() => void view.editor.commands.insertContent('x'));
    expect(onTyping).toHaveBeenCalledTimes(1);
    view.unmount();
    expect(localStorage.getItem('velnix_draft_c1_p9')).toBe('x');
  });

  it('does not resurrect a draft removed from the store', () => {
    const view = mount();
    act(() => {
      view.editor.commands.insertContent('x');
      vi.advanceTimersByTime(DRAFT_DELAY_MS);
    });
    act(() => useAppStore.getState().removeDraft('velnix_draft_c1'));
    view.rerender({ channelId: 'c2' });
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
  });
});

describe('attachments and uploads', () => {
  const file = (name: string, type = 'text/plain') => new File(['data'], name, { type });

  function deferred<T>() {
    let resolve!: (value: T) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<T>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    return { promise, resolve, reject };
  }

  it('uploads in parallel and sends with the files that made it, in order', async () => {
    const first = deferred<{ id: string }>();
    const second = deferred<{ id: string }>();
    fake.uploadFile.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt'), file('b.png', 'image/png')]));
    act(() => void view.editor.commands.insertContent('voici'));
    view.key('Enter');
    expect(fake.uploadFile).toHaveBeenCalledTimes(2);
    const form = fake.uploadFile.mock.calls[0][0] as FormData;
    expect((form.get('file') as File).name).toBe('a.txt');
    expect(view.container.querySelectorAll('[data-testid="spinner"]')).toHaveLength(2);
    await act(async () => {
      second.resolve({ id: 'up-b' });
      first.reject(new Error('413'));
    });
    expect(view.onSend).toHaveBeenCalledWith('voici', ['up-b']);
    expect(view.container.querySelector('[data-attachment-strip]')).toBeNull();
    expect(view.editor.isEmpty).toBe(true);
  });

  it('shows each upload’s real progress on its own track', async () => {
    const first = deferred<{ id: string }>();
    const second = deferred<{ id: string }>();
    fake.uploadFile.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt'), file('b.txt')]));
    view.key('Enter');
    const tracks = () => [...view.container.querySelectorAll('[role="progressbar"]')].map((t) => t.getAttribute('aria-valuenow'));
    expect(tracks()).toEqual(['0', '0']);
    const reporter = (call: number) => (fake.uploadFile.mock.calls[call] as unknown[])[1] as { onUploadProgress: (l: number, t: number) => void };
    act(() => reporter(1).onUploadProgress(1, 3));
    act(() => reporter(0).onUploadProgress(50, 0)); // size unknown: the track stays where it is
    expect(tracks()).toEqual(['0', '33']);
    act(() => reporter(0).onUploadProgress(400, 400));
    expect(tracks()).toEqual(['100', '33']);
    const fill = view.container.querySelector('[role="progressbar"] > span') as HTMLElement;
    expect(fill.style.width).toBe('100%');
    await act(async () => {
      first.resolve({ id: 'up-a' });
      second.resolve({ id: 'up-b' });
    });
    expect(view.onSend).toHaveBeenCalledWith('', ['up-a', 'up-b']);
    // A late progress report after the send must not bring a chip back.
    act(() => reporter(1).onUploadProgress(3, 3));
    expect(view.container.querySelector('[data-attachment]')).toBeNull();
  });

  it('closes the editor to typing while files upload, and opens it again afterwards', async () => {
    const upload = deferred<{ id: string }>();
    fake.uploadFile.mockReturnValueOnce(upload.promise);
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt')]));
    act(() => void view.editor.commands.insertContent('premier'));
    view.key('Enter');
    expect(view.editor.isEditable).toBe(false);
    expect(view.editor.view.dom.getAttribute('contenteditable')).toBe('false');
    await act(async () => upload.resolve({ id: 'up-a' }));
    expect(view.onSend).toHaveBeenCalledWith('premier', ['up-a']);
    expect(view.editor.isEditable).toBe(true);
  });

  it('sends nothing and keeps everything when every upload failed and there is no text', async () => {
    fake.uploadFile.mockRejectedValue(new Error('down'));
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt'), file('b.txt')]));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Envoyer' }));
    });
    expect(view.onSend).not.toHaveBeenCalled();
    expect(view.container.querySelectorAll('[data-attachment]')).toHaveLength(2);
    expect(view.container.querySelector('[data-testid="spinner"]')).toBeNull();
    expect((screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('still sends the text when its only upload failed', async () => {
    fake.uploadFile.mockRejectedValue(new Error('down'));
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt')]));
    act(() => void view.editor.commands.insertContent('texte'));
    await act(async () => view.key('Enter'));
    expect(view.onSend).toHaveBeenCalledWith('texte', undefined);
  });

  it('removes every chip of an identifier', () => {
    const view = mount();
    const same = file('same.txt');
    act(() => view.ref.current?.addFiles([same, file('other.pdf', 'application/pdf')]));
    const chips = view.container.querySelectorAll('[data-attachment]');
    expect(chips).toHaveLength(2);
    fireEvent.click(chips[0].querySelector('button')!);
    expect([...view.container.querySelectorAll('[data-attachment]')].map((c) => c.textContent)).toEqual(['other.pdf4 B']);
  });

  it('enables the send button for attachments alone', () => {
    const view = mount();
    const sendButton = screen.getByRole('button', { name: 'Envoyer' }) as HTMLButtonElement;
    expect(sendButton.disabled).toBe(true);
    act(() => view.ref.current?.addFiles([file('a.txt')]));
    expect(sendButton.disabled).toBe(false);
  });

  it('keeps each channel’s own pending attachments when switching channels', () => {
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt')]));
    view.rerender({ channelId: 'c2' });
    expect(view.container.querySelector('[data-attachment]')).toBeNull();
    act(() => view.ref.current?.addFiles([file('b.txt')]));
    view.rerender({ channelId: 'c1' });
    expect([...view.container.querySelectorAll('[data-attachment]')].map((c) => c.textContent)).toEqual(['a.txt4 B']);
  });

  it('a send that finishes after the composer moved to another channel leaves that channel’s text alone', async () => {
    const upload = deferred<{ id: string }>();
    fake.uploadFile.mockReturnValueOnce(upload.promise);
    const view = mount();
    act(() => view.ref.current?.addFiles([file('a.txt')]));
    act(() => void view.editor.commands.insertContent('pour c1'));
    view.key('Enter');
    view.rerender({ channelId: 'c2' });
    expect(view.editor.isEditable).toBe(true);
    act(() => void view.editor.commands.insertContent('pour c2'));
    await act(async () => upload.resolve({ id: 'up-a' }));
    expect(view.onSend).toHaveBeenCalledWith('pour c1', ['up-a']);
    expect(view.editor.getText()).toBe('pour c2');
    expect(localStorage.getItem('velnix_draft_c1')).toBeNull();
    view.rerender({ channelId: 'c1' });
    expect(view.editor.isEmpty).toBe(true);
    expect(view.container.querySelector('[data-attachment]')).toBeNull();
  });
});
