import type { InteractionValues } from '../../api/types';

/**
 * Sends an answer to the server. The host answers false (or fails) when the server did not take
 * it: the block then becomes usable again. Any other outcome leaves the block busy until the
 * server replaces or removes it.
 */
export type Interact = (messageId: string, blockId: string, actionId: string, values?: InteractionValues) => unknown;

/** Calls the interact operation and tells whether the server took the answer. */
export function interactionAccepted(send: () => unknown): Promise<boolean> {
  return Promise.resolve()
    .then(send)
    .then(
      (answer) => answer !== false,
      () => false,
    );
}
