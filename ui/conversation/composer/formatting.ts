// Editor commands of the formatting bar that need more than a toggle.
import type { Editor } from '@tiptap/core';

/** Leaves a code block; else turns the empty block, the caret or the selected text into one. */
export function toggleCodeBlock(editor: Editor): void {
  if (editor.isActive('codeBlock')) {
    editor.chain().focus().setParagraph().run();
    return;
  }
  const { from, to, empty, $from } = editor.state.selection;
  if (empty) {
    if ($from.parent.textContent === '') editor.chain().focus().setCodeBlock().run();
    else editor.chain().focus().insertContent({ type: 'codeBlock' }).run();
    return;
  }
  const text = editor.state.doc.textBetween(from, to, '\n');
  editor
    .chain()
    .focus()
    .insertContentAt({ from, to }, { type: 'codeBlock', content: text ? [{ type: 'text', text }] : undefined })
    .run();
}

/** A non-empty address links the selection; an empty one removes any link. */
export function applyLink(editor: Editor, address: string): void {
  const href = address.trim();
  if (href) editor.chain().focus().extendMarkRange('link').setLink({ href }).run();
  else editor.chain().focus().extendMarkRange('link').unsetLink().run();
}

/** Inserts a trigger sign at the caret, after a blank when needed so that its popup opens. */
export function insertTrigger(editor: Editor, sign: string): void {
  const { $from } = editor.state.selection;
  const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 1), $from.parentOffset, undefined, '\ufffc');
  const needsBlank = before !== '' && !/\s/.test(before);
  editor.chain().focus().insertContent(needsBlank ? ` ${sign}` : sign).run();
}
