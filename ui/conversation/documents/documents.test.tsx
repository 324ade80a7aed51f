import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api/errors';
import { fakeApi, WithApi, type FakeApi } from '../composer/testSupport';
import { DocumentPicker } from './DocumentPicker';
import { SnippetDialog } from './SnippetDialog';

let fake: FakeApi;
beforeEach(() => {
  fake = fakeApi();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function picker() {
  const onPick = vi.fn();
  const onClose = vi.fn();
  render(
    <WithApi api={fake.api}>
      <DocumentPicker onPick={onPick} onClose={onClose} />
    </WithApi>,
  );
  return { onPick, onClose };
}

const field = () => screen.getByPlaceholderText('Rechercher des documents...');

describe('document search', () => {
  it('sends one request for the final text, 300 ms after the last change', async () => {
    fake.searchDocuments.mockResolvedValue([{ id: 'd1', name: 'Plan', path: 'Équipe/Plans', contentType: 'text/markdown', size: 10 }]);
    const { onPick, onClose } = picker();
    for (const text of ['p', 'pl', 'pla']) fireEvent.change(field(), { target: { value: text } });
    act(() => void vi.advanceTimersByTime(299));
    expect(fake.searchDocuments).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(fake.searchDocuments.mock.calls).toEqual([['pla']]);
    expect(screen.getByText('Équipe/Plans')).toBeTruthy();
    fireEvent.click(screen.getByText('Plan'));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: 'd1' }));
    expect(onClose).toHaveBeenCalled();
  });

  it('empties the list without a request for a blank field and shows the hint', async () => {
    fake.searchDocuments.mockResolvedValue([{ id: 'd1', name: 'Plan' }]);
    picker();
    fireEvent.change(field(), { target: { value: 'plan' } });
    await act(async () => void vi.advanceTimersByTime(300));
    fireEvent.change(field(), { target: { value: '   ' } });
    await act(async () => void vi.advanceTimersByTime(300));
    expect(fake.searchDocuments).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('Plan')).toBeNull();
    expect(screen.getAllByText('Rechercher des documents...')).toHaveLength(1);
  });

  it('says nothing was found, keeps the previous list on failure and drops late answers', async () => {
    fake.searchDocuments.mockResolvedValueOnce([]);
    picker();
    fireEvent.change(field(), { target: { value: 'zz' } });
    await act(async () => void vi.advanceTimersByTime(300));
    expect(screen.getByText('Aucun document trouvé')).toBeTruthy();

    fake.searchDocuments.mockResolvedValueOnce([{ id: 'd2', name: 'Budget' }]);
    fireEvent.change(field(), { target: { value: 'bu' } });
    await act(async () => void vi.advanceTimersByTime(300));
    fake.searchDocuments.mockRejectedValueOnce(new Error('down'));
    fireEvent.change(field(), { target: { value: 'bud' } });
    await act(async () => void vi.advanceTimersByTime(300));
    expect(screen.getByText('Budget')).toBeTruthy();

    let answer!: (docs: unknown) => void;
    fake.searchDocuments.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    fireEvent.change(field(), { target: { value: 'old' } });
    await act(async () => void vi.advanceTimersByTime(300));
    fireEvent.change(field(), { target: { value: 'oldx' } });
    await act(async () => answer([{ id: 'd3', name: 'Stale' }]));
    expect(screen.queryByText('Stale')).toBeNull();
  });

  it('closes on Escape and on a press outside', () => {
    const { onClose } = picker();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(document.body);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  /** The attach button and the picker it opens, closed by the picker's own request. */
  function Opener() {
    const [open, setOpen] = useState(false);
    return (
      <WithApi api={fake.api}>
        <button type="button" onClick={() => setOpen(true)}>
          Joindre
        </button>
        <button type="button">Ailleurs</button>
        {open && <DocumentPicker onPick={vi.fn()} onClose={() => setOpen(false)} />}
      </WithApi>
    );
  }

  const focusedName = () => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim();
  const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });

  it.each([
    ['Escape', () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' })],
    ['its close button', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
  ])('keeps Tab inside while open and gives the focus back to its opener when closed by %s', (_how, close) => {
    render(<Opener />);
    screen.getByText('Joindre').focus();
    fireEvent.click(screen.getByText('Joindre'));
    expect(screen.getByRole('dialog', { name: 'Choisir un document' })).toBeTruthy();
    expect(document.activeElement).toBe(field());
    // The field is the last stop: Tab wraps to the first tab, Shift+Tab from there back to the field.
    tab();
    expect(focusedName()).toBe('Rechercher');
    tab(true);
    expect(document.activeElement).toBe(field());
    close();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(focusedName()).toBe('Joindre');
  });
});

describe('document browsing', () => {
  it('walks workspaces and folders and returns to the root', async () => {
    fake.browseDocuments.mockImplementation(async (place: { workspaceId?: string; folderId?: string }) => {
      if (place.folderId === 'f1')
        return {
          breadcrumb: [{ id: 'w1', name: 'Équipe', kind: 'workspace' }, { id: 'f1', name: 'Plans', kind: 'folder' }],
          entries: [],
          files: [],
        };
      if (place.workspaceId === 'w1')
        return { breadcrumb: [{ id: 'w1', name: 'Équipe', kind: 'workspace' }], entries: [{ id: 'f1', name: 'Plans', kind: 'folder' }], files: [{ id: 'd9', name: 'notes.txt' }] };
      return { breadcrumb: [], entries: [{ id: 'w1', name: 'Équipe', kind: 'workspace' }], files: [] };
    });
    const { onPick } = picker();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Parcourir' })));
    expect(fake.browseDocuments).toHaveBeenLastCalledWith({});
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Équipe/ })));
    expect(fake.browseDocuments).toHaveBeenLastCalledWith({ workspaceId: 'w1' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Plans/ })));
    expect(fake.browseDocuments).toHaveBeenLastCalledWith({ folderId: 'f1' });
    expect(screen.getByText('Vide')).toBeTruthy();
    // The workspace crumb browses that workspace; the root crumb the root.
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Équipe' })));
    expect(fake.browseDocuments).toHaveBeenLastCalledWith({ workspaceId: 'w1' });
    fireEvent.click(screen.getByText('notes.txt'));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: 'd9' }));
  });

  it('shows an empty place when browsing fails', async () => {
    fake.browseDocuments.mockRejectedValue(new Error('down'));
    picker();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Parcourir' })));
    expect(screen.getByText('Vide')).toBeTruthy();
  });
});

describe('text snippet dialog', () => {
  function dialog() {
    const onCreated = vi.fn();
    const onClose = vi.fn();
    render(
      <WithApi api={fake.api}>
        <SnippetDialog open onClose={onClose} onCreated={onCreated} />
      </WithApi>,
    );
    const create = () => screen.getByRole('button', { name: 'Créer' }) as HTMLButtonElement;
    const content = () => screen.getByPlaceholderText('Écrivez votre texte ou markdown ici...');
    const name = () => screen.getByPlaceholderText('nom-extrait (optionnel)');
    return { onCreated, onClose, create, content, name };
  }

  it('cannot create blank content, and creates without a blank name', async () => {
    fake.post.mockResolvedValue({ id: 's1', name: 'snippet-1', size: 5, contentType: 'text/plain' });
    const d = dialog();
    fireEvent.change(d.content(), { target: { value: '   ' } });
    expect(d.create().disabled).toBe(true);
    fireEvent.change(d.name(), { target: { value: '  ' } });
    fireEvent.change(d.content(), { target: { value: ' hello\n' } });
    await act(async () => fireEvent.click(d.create()));
    expect(fake.post).toHaveBeenCalledWith('/velnix/api/v1/snippets', { name: undefined, content: ' hello\n' });
    expect(JSON.stringify(fake.post.mock.calls[0][1])).toBe('{"content":" hello\\n"}');
    expect(d.onCreated).toHaveBeenCalledWith(expect.objectContaining({ id: 's1' }));
    expect(d.onClose).toHaveBeenCalled();
  });

  it('sends the trimmed name', async () => {
    fake.post.mockResolvedValue({ id: 's1', name: 'n' });
    const d = dialog();
    fireEvent.change(d.name(), { target: { value: '  notes  ' } });
    fireEvent.change(d.content(), { target: { value: 'x' } });
    await act(async () => fireEvent.click(d.create()));
    expect(fake.post.mock.calls[0][1]).toEqual({ name: 'notes', content: 'x' });
  });

  it.each([
    [new ApiError(422, 'too big'), 'API Error 422: too big'],
    [new Error(''), 'An error occurred'],
    ['weird', 'An error occurred'],
  ])('shows the failure %#, stays open, and closing clears everything', async (failure, shown) => {
    fake.post.mockRejectedValue(failure);
    const d = dialog();
    fireEvent.change(d.name(), { target: { value: 'n' } });
    fireEvent.change(d.content(), { target: { value: 'x' } });
    await act(async () => fireEvent.click(d.create()));
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(d.onClose).not.toHaveBeenCalled();
    expect((d.content() as HTMLTextAreaElement).value).toBe('x');
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(d.onClose).toHaveBeenCalled();
    expect((d.content() as HTMLTextAreaElement).value).toBe('');
    expect((d.name() as HTMLInputElement).value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
