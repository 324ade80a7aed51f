import { Editor } from '@tiptap/core';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../state/appStore';
import { parseMarkdown, serializeEditorContent } from '../editorMarkdown';
import { Composer } from './Composer';
import { editorExtensions } from './extensions';
import { insertTrigger, toggleCodeBlock } from './formatting';
import { InlineEditor } from './InlineEditor';
import { editorIn, fakeApi, installLayoutShims, WithApi, type FakeApi } from './testSupport';
import { resetComposerSessions } from './composerSessions';

beforeAll(installLayoutShims);
let fake: FakeApi;
beforeEach(() => {
  localStorage.clear();
  resetComposerSessions();
  useAppStore.setState({ drafts: {} });
  fake = fakeApi();
});
afterEach(cleanup);

const editors: Editor[] = [];
afterEach(() => {
  while (editors.length) editors.pop()?.destroy();
});

/** An editor holding `markup`, with the text between `from` and `to` (offsets in the first block) selected. */
function editorWith(markup: string, select?: [number, number]) {
  const editor = new Editor({ extensions: editorExtensions(), content: parseMarkdown(markup) });
  editors.push(editor);
  if (select) editor.commands.setTextSelection({ from: select[0] + 1, to: select[1] + 1 });
  return editor;
}

describe('code block button', () => {
  it.each([
    ['empty block becomes a code block', '', undefined, '```\n\n```'],
    ['selected text is replaced by a code block holding it', 'avant milieu après', [6, 12], 'avant \n```\nmilieu\n```\n après'],
    ['a code block becomes a paragraph again', '```\ncode\n```', [1, 1], 'code'],
  ])('%s', (_name, markup, select, expected) => {
    const editor = editorWith(markup, select as [number, number] | undefined);
    toggleCodeBlock(editor);
    expect(serializeEditorContent(editor.getJSON())).toBe(expected.trim());
  });

  it('inserts an empty code block at the caret in a block with text', () => {
    const editor = editorWith('texte', [5, 5]);
    toggleCodeBlock(editor);
    expect(editor.getJSON().content?.map((n) => n.type)).toContain('codeBlock');
    expect(editor.getText()).toContain('texte');
  });
});

describe('trigger buttons', () => {
  it.each([
    ['', '@'],
    ['mot', 'mot @'],
    ['mot ', 'mot @'],
  ])('after %j inserts so the popup can open', (markup, expected) => {
    const editor = editorWith(markup);
    editor.commands.focus('end');
    insertTrigger(editor, '@');
    expect(editor.getText()).toBe(expected);
  });
});

describe('composer tools', () => {
  function mount() {
    const onSend = vi.fn();
    const view = render(
      <WithApi api={fake.api}>
        <Composer channelId="c1" onSend={onSend} />
      </WithApi>,
    );
    return { ...view, onSend, editor: editorIn(view.container) };
  }

  it('adds a picked document twice as two chips and removes both at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      fake.searchDocuments.mockResolvedValue([{ id: 'd1', name: 'plan.md', contentType: 'text/markdown', size: 2048 }]);
      const view = mount();
      for (let i = 0; i < 2; i += 1) {
        fireEvent.click(screen.getAllByRole('button', { name: 'Joindre un fichier' })[0]);
        fireEvent.click(screen.getByRole('menuitem', { name: 'Choisir un document' }));
        fireEvent.change(screen.getByPlaceholderText('Rechercher des documents...'), { target: { value: 'plan' } });
        await act(async () => void vi.advanceTimersByTime(300));
        fireEvent.click(within(view.container.querySelector('[data-document-picker]') as HTMLElement).getByText('plan.md'));
      }
      const chips = view.container.querySelectorAll('[data-attachment="doc-d1"]');
      expect(chips).toHaveLength(2);
      expect(chips[0].textContent).toBe('plan.md2 KB');
      fireEvent.click(chips[1].querySelector('button')!);
      expect(view.container.querySelector('[data-attachment]')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends existing documents before uploads, without uploading them', async () => {
    fake.post.mockResolvedValue({ id: 's1', name: 'extrait', size: 3, contentType: 'text/plain' });
    const view = mount();
    fireEvent.click(screen.getAllByRole('button', { name: 'Joindre un fichier' })[0]);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Extrait de texte' }));
    fireEvent.change(screen.getByPlaceholderText('Écrivez votre texte ou markdown ici...'), { target: { value: 'abc' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Créer' })));
    expect(view.container.querySelector('[data-attachment="doc-s1"]')).not.toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Envoyer' })));
    expect(view.onSend).toHaveBeenCalledWith('', ['s1']);
    expect(fake.uploadFile).not.toHaveBeenCalled();
  });

  it('inserts an emoji at the caret and closes the picker', () => {
    const view = mount();
    act(() => void view.editor.commands.insertContent('ok '));
    fireEvent.click(screen.getByRole('button', { name: 'Emoji' }));
    fireEvent.click(screen.getByRole('button', { name: '🚀' }));
    expect(view.editor.getText()).toBe('ok 🚀');
    expect(screen.queryByPlaceholderText('Search...')).toBeNull();
  });

  it('shows the formatting bar and toggles bold on the selection', () => {
    const view = mount();
    act(() => {
      view.editor.commands.insertContent('gras');
      view.editor.commands.selectAll();
    });
    fireEvent.click(screen.getByRole('button', { name: 'Mise en forme' }));
    fireEvent.click(screen.getByRole('button', { name: 'Gras' }));
    expect(serializeEditorContent(view.editor.getJSON())).toBe('**gras**');
    expect(screen.getByRole('button', { name: 'Gras' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Masquer la mise en forme' })).toBeTruthy();
  });

  it('sets and removes a link from the link box', () => {
    const view = mount();
    act(() => {
      view.editor.commands.insertContent('site');
      view.editor.commands.selectAll();
    });
    fireEvent.click(screen.getByRole('button', { name: 'Mise en forme' }));
    fireEvent.click(screen.getByRole('button', { name: 'Lien' }));
    const address = screen.getByPlaceholderText('https://...');
    fireEvent.change(address, { target: { value: 'https://example.org' } });
    fireEvent.keyDown(address, { key: 'Enter' });
    expect(serializeEditorContent(view.editor.getJSON())).toBe('[site](https://example.org)');
    act(() => void view.editor.commands.setTextSelection(2));
    fireEvent.click(screen.getByRole('button', { name: 'Lien' }));
    expect(serializeEditorContent(view.editor.getJSON())).toBe('site');
  });
});

describe('inline editor', () => {
  function mount(content: string) {
    const onSave = vi.fn();
    const onCancel = vi.fn();
    const view = render(
      <WithApi api={fake.api}>
        <InlineEditor channelId="c1" content={content} onSave={onSave} onCancel={onCancel} />
      </WithApi>,
    );
    const editor = editorIn(view.container);
    const key = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(editor.view.dom, { key, ...init });
    return { ...view, editor, onSave, onCancel, key };
  }

  it('loads the message with its chips and saves the edited markup on Enter', () => {
    const id = '0a1b2c3d-0000-4000-8000-00000000abcd';
    const view = mount(`Salut @[Léa](${id})`);
    expect(view.container.textContent).toContain('Entrée pour sauvegarder');
    act(() => void view.editor.commands.insertContent(' !'));
    view.key('Enter', { shiftKey: true });
    act(() => void view.editor.commands.insertContent('fin'));
    view.key('Enter');
    expect(view.onSave).toHaveBeenCalledWith(`Salut @[Léa](${id}) !\nfin`);
  });

  it('cancels instead of saving a blank text, and on Escape', () => {
    const view = mount('texte');
    act(() => void view.editor.commands.clearContent());
    view.key('Enter');
    view.key('Escape');
    expect(view.onSave).not.toHaveBeenCalled();
    expect(view.onCancel).toHaveBeenCalledTimes(2);
  });

  it('saves on Enter after a mention that matches nothing', async () => {
    fake.get.mockResolvedValue([]);
    const view = mount('texte');
    act(() => void view.editor.commands.insertContent(' @zz'));
    await waitFor(() => expect(fake.get).toHaveBeenCalled());
    await act(async () => {});
    view.key('Enter');
    expect(view.onSave).toHaveBeenCalledWith('texte @zz');
  });

  it('cancels on Escape even with a popup open, and offers no commands', async () => {
    fake.get.mockResolvedValue([{ id: 'a1', name: 'Ana' }]);
    const view = mount('');
    act(() => void view.editor.commands.insertContent('/pl'));
    await act(async () => {});
    expect(screen.queryByRole('listbox')).toBeNull();
    act(() => void view.editor.commands.insertContent(' @a'));
    await screen.findByRole('listbox');
    view.key('Escape');
    expect(view.onCancel).toHaveBeenCalledTimes(1);
  });
});
