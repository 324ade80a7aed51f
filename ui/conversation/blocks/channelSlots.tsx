// The block views in the shape the channel page hosts them.
import { useAuthStore } from '../../api/authStore';
import type { InteractionValues, Message, MessageBlock } from '../../api/types';
import { BlockList } from './BlockList';
import { EphemeralBotRow } from './EphemeralBotRow';

/** Answers a block's action; resolves to whether the instance took it. */
export type InteractOperation = (
  messageId: string,
  blockId: string,
  actionId: string,
  values?: InteractionValues,
) => Promise<boolean>;

export interface BlocksProps {
  message: Message;
  onInteract: InteractOperation;
}

export interface EphemeralRowProps {
  message: Message;
  createdAt: string;
  visibleTo?: string;
  blocks: MessageBlock[];
  onInteract: InteractOperation;
}

export function MessageBlocks({ message, onInteract }: BlocksProps) {
  const userId = useAuthStore((state) => state.user?.id ?? null);
  return <BlockList blocks={message.blocks ?? []} messageId={message.id} currentUserId={userId} onInteract={onInteract} />;
}

export function EphemeralBlocksRow({ message, createdAt, visibleTo, blocks, onInteract }: EphemeralRowProps) {
  const userId = useAuthStore((state) => state.user?.id ?? null);
  return (
    <EphemeralBotRow
      messageId={message.id}
      createdAt={createdAt}
      visibleTo={visibleTo}
      blocks={blocks}
      currentUserId={userId}
      onInteract={onInteract}
    />
  );
}
