// The editors load on demand: what shows while their code is missing or failed to load.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../../api/types';
import { MessageInlineEditor } from './channelSlots';
import { Composer, type ComposerHandle } from './Composer';
import { EDITOR_LOAD_FAILED, EDITOR_LOAD_RETRY } from './EditorLoadFailure';
import { holdLoads } from '../../session/testing/heldLoads';
import { editorModules } from './editorModules';
import { editorIn, fakeApi, WithApi } from './testSupport';

afterEach(cleanup);

const message = { id: 'm1', channelId: 'c1', content: 'Texte **initial**' } as Message;

describe('the composer while its code loads', () => {
  it('shows its resting look, then the editor, with the files handed over meanwhile', async () => {
    const load = await holdLoads(editorModules);
    const ref = createRef<ComposerHandle>();
    const { container } = render(
      <WithApi api={fakeApi().api}>
        <Composer channelId="c1" onSend={vi.fn()} ref={ref} />
      </WithApi>,
    );
    expect(container.querySelector('[data-composer-loading]')).not.toBeNull();
    act(() => ref.current?.addFiles([new File(['x'], 'plan.pdf', { type: 'application/pdf' })]));

    await load.settle('load');
    expect(editorIn(container)).toBeTruthy();
    expect(container.querySelector('[data-composer-loading]')).toBeNull();
    expect(screen.getByText('plan.pdf')).toBeTruthy();
  });

  it.each([
    ['nothing has the focus: the editor takes it', false, true],
    ['the user went elsewhere meanwhile: the focus stays there', true, false],
  ])('when its code arrives and %s', async (_name, elsewhere, editorFocused) => {
    const load = await holdLoads(editorModules);
    const { container } = render(
      <WithApi api={fakeApi().api}>
        <button type="button">Ailleurs</button>
        <Composer channelId="c1" onSend={vi.fn()} />
      </WithApi>,
    );
    const outside = screen.getByRole('button', { name: 'Ailleurs' });
    if (elsewhere) outside.focus();
    await load.settle('load');
    // The editor moves the focus a frame later.
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(editorIn(container).view.dom.contains(document.activeElement)).toBe(editorFocused);
    expect(document.activeElement === outside).toBe(elsewhere);
  });

  it('says so when the code cannot be loaded, instead of an empty box, and tries again', async () => {
    const load = await holdLoads(editorModules);
    const { container } = render(
      <WithApi api={fakeApi().api}>
        <Composer channelId="c1" onSend={vi.fn()} />
      </WithApi>,
    );
    await load.settle('fail');
    expect(screen.getByRole('alert').textContent).toContain(EDITOR_LOAD_FAILED);
    expect(container.querySelector('.ProseMirror')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: EDITOR_LOAD_RETRY }));
    expect(screen.queryByRole('alert')).toBeNull();
    await load.settle('load');
    expect(editorIn(container)).toBeTruthy();
  });
});

describe('the inline editor', () => {
  it('shows the message while its code loads, and on a failure lets the user leave the edit', async () => {
    const load = await holdLoads(editorModules);
    const onCancel = vi.fn();
    const { container } = render(<MessageInlineEditor message={message} onSave={vi.fn()} onCancel={onCancel} />);
    expect(container.querySelector('[aria-busy]')?.textContent).toBe('Texte **initial**');

    await load.settle('fail');
    expect(screen.getByRole('alert').textContent).toContain(EDITOR_LOAD_FAILED);
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(onCancel).toHaveBeenCalledOnce();
  });

  it('is drawn at once when the code is in', () => {
    const { container } = render(
      <WithApi api={fakeApi().api}>
        <MessageInlineEditor message={message} onSave={vi.fn()} onCancel={vi.fn()} />
      </WithApi>,
    );
    expect(editorIn(container)).toBeTruthy();
    expect(container.querySelector('[aria-busy]')).toBeNull();
  });
});
