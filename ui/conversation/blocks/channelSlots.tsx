// The block views in the shape the channel page hosts them.
import { useAuthStore } from '../../api/authStore';
import type { BlocksProps, EphemeralRowProps } from '../channel/channelViews';
import { BlockList } from './BlockList';
import { EphemeralBotRow } from './EphemeralBotRow';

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
