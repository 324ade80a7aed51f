// Plain stand-ins for hosted views that are not registered yet.
import { useImperativeHandle, useState, type KeyboardEvent, type Ref } from 'react';
import type { Message } from '../../api/types';

/** Marks where a view of another area goes. */
export function SlotPlaceholder({ label }: { label: string }) {
  return (
    <div
      data-placeholder={label}
      className="m-3 rounded-lg border border-dashed border-gray-300 p-4 text-center text-xs text-gray-400"
    >
      {label}
    </div>
  );
}

interface PlainComposerProps {
  channelId: string;
  onSend: (text: string, attachmentIds?: string[]) => void;
  onTyping: () => void;
  onEditLastMessage: () => void;
  ref?: Ref<{ addFiles: (files: File[]) => void }>;
}

/** A text area that sends on Enter (Shift-Enter for a new line). */
export function PlainComposer({ channelId, onSend, onTyping, onEditLastMessage, ref }: PlainComposerProps) {
  const [text, setText] = useState('');
  useImperativeHandle(ref, () => ({ addFiles: () => {} }), []);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'ArrowUp' && text === '') {
      event.preventDefault();
      onEditLastMessage();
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
    <div className="border-t border-gray-100 px-4 py-3" data-composer={channelId}>
      <textarea
        value={text}
        rows={2}
        placeholder="Écrire un message…"
        aria-label="Message"
        onChange={(event) => {
          setText(event.target.value);
          onTyping();
        }}
        onKeyDown={onKeyDown}
        className="w-full resize-none rounded-xl border border-gray-200 bg-white px-3 py-2 text-sm shadow-sm outline-none transition focus:border-indigo-400 focus:ring-2 focus:ring-indigo-100"
      />
    </div>
  );
}

/** Edits the raw text: Enter saves, Escape cancels. */
export function PlainInlineEditor({
  message,
  onSave,
  onCancel,
}: {
  message: Message;
  onSave: (text: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(message.content);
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
      className="mt-1 w-full resize-none rounded-lg border border-indigo-300 px-2 py-1 text-sm outline-none focus:ring-2 focus:ring-indigo-100"
    />
  );
}
