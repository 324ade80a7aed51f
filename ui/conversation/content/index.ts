export { MessageContent, DELETED_TEXT } from './MessageContent';
export { renderContent, contentToSafeTree } from './renderContent';
export { EMOJI_SHORTCUTS, applyEmojiShortcuts } from './emoji';
export { isIdentifier, replaceMentionTokens, type MentionKind } from './mentions';
