export { BlockList, type BlockListProps } from './BlockList';
export { EphemeralBotRow, type EphemeralBotRowProps } from './EphemeralBotRow';
export {
  MessageBlocks,
  EphemeralBlocksRow,
  type BlocksProps,
  type EphemeralRowProps,
  type InteractOperation,
} from './channelSlots';
export { normalizeBlocks, sectionRuns, progressPercent } from './schema';
export type { Interact } from './types';
