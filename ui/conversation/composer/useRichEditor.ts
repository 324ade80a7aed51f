// The editor shared by the composer and the inline editor: extensions, suggestion
// popups, key handling and change reporting, with every callback read through refs so
// the editor is built once.
import type { Editor, JSONContent } from '@tiptap/core';
import { useEditor } from '@tiptap/react';
import { useMemo, useRef } from 'react';
import { useApi } from '../../api/context';
import { editorExtensions } from './extensions';
import { SuggestionPopup } from './suggestionPopup';

export interface RichEditorOptions {
  channelId: string;
  /** Offer the command menu ("/"). */
  commands: boolean;
  initialContent?: JSONContent;
  /** Answers true when the key was used. */
  onKeyDown: (event: KeyboardEvent, editor: Editor, popup: SuggestionPopup) => boolean;
  /** Every content change; `byUser` is false for changes the program made. */
  onChange?: (editor: Editor, byUser: boolean) => void;
  onCreate?: (editor: Editor) => void;
  className: string;
  /** The editor's accessible name (it has no visible label). */
  label: string;
}

export interface RichEditor {
  editor: Editor;
  popup: SuggestionPopup;
  /** Runs a change made by the program (loading, clearing) so it is not taken for typing. */
  programmatic: (change: () => void) => void;
}

export function useRichEditor(options: RichEditorOptions): RichEditor {
  const api = useApi();
  const latest = useRef(options);
  latest.current = options;
  const programmaticDepth = useRef(0);
  const popup = useMemo(() => new SuggestionPopup(), []);

  const editorRef = useRef<Editor | null>(null);
  const editor = useEditor({
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    // Its base rules live in the application's stylesheet (see styles.css).
    injectCSS: false,
    extensions: editorExtensions({
      commands: options.commands,
      suggestions: { api, popup, getChannelId: () => latest.current.channelId },
    }),
    content: options.initialContent,
    editorProps: {
      attributes: { class: options.className, role: 'textbox', 'aria-multiline': 'true', 'aria-label': options.label },
      handleKeyDown: (_view, event) => {
        const current = editorRef.current;
        if (!current) return false;
        if (latest.current.onKeyDown(event, current, popup)) return true;
        // Enter sends, and the editor's own Shift+Enter would leave the block: keep writing code.
        if (event.key === 'Enter' && event.shiftKey && current.isActive('codeBlock')) {
          event.preventDefault();
          return current.commands.newlineInCode();
        }
        return false;
      },
    },
    onCreate: ({ editor: created }) => latest.current.onCreate?.(created),
    onUpdate: ({ editor: changed }) => latest.current.onChange?.(changed, programmaticDepth.current === 0),
  });
  editorRef.current = editor;

  const programmatic = useMemo(
    () => (change: () => void) => {
      programmaticDepth.current += 1;
      try {
        change();
      } finally {
        programmaticDepth.current -= 1;
      }
    },
    [],
  );

  return { editor, popup, programmatic };
}
