import type { InteractionValues } from '../../api/types';

/** Sends an answer to the server; its outcome does not change the block. */
export type Interact = (messageId: string, blockId: string, actionId: string, values?: InteractionValues) => unknown;
