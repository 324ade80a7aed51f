export { MessageList, type MessageListProps } from './MessageList';
export { MessageItem, type MessageItemProps, type MessageOperations, type MessageSlots } from './MessageItem';
export { TypingLine } from './TypingLine';
export { type AttachmentPreviewRequest } from './AttachmentTile';
export { REACTION_EMOJI, filterReactionEmoji } from './reactionSet';
export { buildListRows, dividerPlacement, isGrouped, type ListRow } from './listRows';
export { isAgentMessage, isOptimisticId } from './messageKinds';
