export { Composer, type ComposerHandle, type ComposerProps } from './Composer';
export { InlineEditor, type InlineEditorProps } from './InlineEditor';
export { ChannelComposer, MessageInlineEditor } from './channelSlots';
export { BUILTIN_COMMANDS } from './suggestionItems';
