// Test doubles for the channel page's tests: plain text areas in place of the rich composer
// and inline editor, and blocks reduced to one answer button. Tests put them in with
// vi.mock of the real modules.
import { useImperativeHandle, useState, type KeyboardEvent } from 'react';
import type { BlocksProps } from '../blocks/channelSlots';
import type { ComposerProps } from '../composer/Composer';
import type { InlineEditorProps } from '../composer/InlineEditor';

/** Names of the files handed to the composer (a drop on the page), oldest first. */
export const composerFiles: string[] = [];

/** A text area that sends on Enter (Shift-Enter for a new line). */
export function PlainComposer({ channelId, onSend, onTyping, onEditLastMessage, ref }: ComposerProps) {
  const [text, setText] = useState('');
  useImperativeHandle(ref, () => ({ addFiles: (files: File[]) => composerFiles.push(...files.map((f) => f.name)) }), []);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'ArrowUp' && text === '') {
      event.preventDefault();
      onEditLastMessage?.();
      return;
    }
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    const content = text.trim();
    if (!content) return;
    onSend(content);
    setText('');
  };

  return (
    <div data-composer={channelId}>
      <textarea
        value={text}
        aria-label="Message"
        onChange={(event) => {
          setText(event.target.value);
          onTyping?.();
        }}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}

/** Edits the raw text: Enter saves, Escape cancels. */
export function PlainInlineEditor({ content, onSave, onCancel }: InlineEditorProps) {
  const [text, setText] = useState(content);
  return (
    <textarea
      autoFocus
      value={text}
      aria-label="Modifier le message"
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onCancel();
        else if (event.key === 'Enter' && !event.shiftKey) {
          event.preventDefault();
          onSave(text.trim());
        }
      }}
    />
  );
}

/** One button answering the message's block; the outcome goes to the window title. */
export function AnswerBlocks({ message, onInteract }: Pick<BlocksProps, 'message' | 'onInteract'>) {
  return (
    <button type="button" onClick={() => void onInteract(message.id, 'b1', 'ok', { choice: 'yes' }).then((ok) => (document.title = String(ok)))}>
      answer {message.id}
    </button>
  );
}
