// Only the on-demand wrappers: the editors themselves load when first drawn.
export { Composer, type ComposerHandle, type ComposerProps } from './Composer';
export type { InlineEditorProps } from './InlineEditor';
export { MessageInlineEditor, type MessageInlineEditorProps } from './channelSlots';
export { BUILTIN_COMMANDS } from './suggestionItems';
