// Edits a message in place: Enter saves, Escape cancels, mentions still offered.
import { EditorContent } from '@tiptap/react';
import { useEffect, useMemo, useRef } from 'react';
import { parseMarkdown, serializeEditorContent } from '../editorMarkdown';
import { inlineKeyAction } from './keyRules';
import { MentionList } from './MentionList';
import { useRichEditor } from './useRichEditor';

export interface InlineEditorProps {
  channelId: string;
  content: string;
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function InlineEditor({ channelId, content, onSave, onCancel }: InlineEditorProps) {
  const live = useRef({ onSave, onCancel });
  live.current = { onSave, onCancel };
  const initialContent = useMemo(() => parseMarkdown(content), [content]);

  const { editor, popup } = useRichEditor({
    channelId,
    commands: false,
    initialContent,
    className: 'max-h-40 overflow-y-auto px-2 py-1 text-sm outline-none',
    label: 'Modifier le message',
    onKeyDown: (event, ed, suggestionPopup) => {
      const action = inlineKeyAction(event, suggestionPopup.offersChoice());
      if (action === 'cancel') {
        event.preventDefault();
        live.current.onCancel();
        return true;
      }
      if (action === 'save') {
        event.preventDefault();
        const text = serializeEditorContent(ed.getJSON());
        // An emptied message is not saved; the edit is dropped instead.
        if (text.trim() === '') live.current.onCancel();
        else live.current.onSave(text);
        return true;
      }
      return false;
    },
  });

  useEffect(() => {
    editor.commands.focus('end');
  }, [editor]);

  return (
    <div data-inline-editor>
      <div className="rounded-lg border border-indigo-300 bg-white">
        <EditorContent editor={editor} />
      </div>
      <p className="mt-1 flex gap-1 text-xs text-gray-500">
        <span>Entrée pour sauvegarder</span>
        <span>·</span>
        <span>Échap pour annuler</span>
      </p>
      <MentionList popup={popup} />
    </div>
  );
}
