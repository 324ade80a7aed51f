// Names of the editor's node and mark kinds that the conversion reads and writes.

export const CHIP_NODES = {
  actor: 'mentionActor',
  document: 'mentionDocument',
  channel: 'mentionChannel',
  command: 'slashCommand',
} as const;

export type ChipNodeName = (typeof CHIP_NODES)[keyof typeof CHIP_NODES];

/** The sign written before a mention token, by node kind; commands write nothing. */
export const MENTION_SIGNS: Record<string, string> = {
  [CHIP_NODES.actor]: '@',
  [CHIP_NODES.document]: '+',
  [CHIP_NODES.channel]: '#',
};

export const NODE_OF_SIGN: Record<string, ChipNodeName> = {
  '@': CHIP_NODES.actor,
  '+': CHIP_NODES.document,
  '#': CHIP_NODES.channel,
};
