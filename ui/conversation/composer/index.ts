export { Composer, type ComposerHandle, type ComposerProps } from './Composer';
export { InlineEditor, type InlineEditorProps } from './InlineEditor';
export { MessageInlineEditor, type MessageInlineEditorProps } from './channelSlots';
export { BUILTIN_COMMANDS } from './suggestionItems';
