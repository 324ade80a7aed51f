// The rich editor (ProseMirror, its extensions, the code highlighter) is the largest part of
// the conversation's code. It loads on first use, so that the channel list and the rows
// are drawn without waiting for it; once loaded it is drawn at once everywhere.
import { moduleLoader } from '../../session/lazyModules';
import type { InlineEditor } from './InlineEditor';
import type { RichComposer } from './RichComposer';

export interface EditorModules {
  RichComposer: typeof RichComposer;
  InlineEditor: typeof InlineEditor;
}

export const editorModules = moduleLoader<EditorModules>(() =>
  Promise.all([import('./RichComposer'), import('./InlineEditor')]).then(([composer, inline]) => ({
    RichComposer: composer.RichComposer,
    InlineEditor: inline.InlineEditor,
  })),
);
