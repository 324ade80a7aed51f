export { serializeEditorContent, tokenLabel } from './serialize';
export { parseMarkdown } from './parse';
export { parseInline } from './inline';
export { CHIP_NODES, MENTION_SIGNS, type ChipNodeName } from './nodeNames';
