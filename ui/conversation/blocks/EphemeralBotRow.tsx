import { Bot, Eye } from 'lucide-react';
import type { MessageBlock } from '../../api/types';
import { useT } from '../../i18n';
import { formatTime } from '../messageList/formatTime';
import { BlockList } from './BlockList';
import type { Interact } from './types';

export interface EphemeralBotRowProps {
  messageId: string;
  createdAt: string;
  /** The addressee; the stream already dropped rows meant for someone else. */
  visibleTo?: string | null;
  blocks: readonly MessageBlock[];
  currentUserId?: string | null;
  onInteract?: Interact;
}

export function EphemeralBotRow({ messageId, createdAt, visibleTo, blocks, currentUserId, onInteract }: EphemeralBotRowProps) {
  const t = useT();
  return (
    <div className="flex gap-3 px-4 py-2" data-ephemeral={messageId}>
      <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-md bg-indigo-100 text-indigo-600">
        <Bot size={18} />
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2 text-xs">
          <span className="text-sm font-semibold text-indigo-600">velnixBot</span>
          <span className="text-gray-500">{formatTime(createdAt)}</span>
          {visibleTo && (
            <span className="flex items-center gap-1 text-gray-500">
              <Eye size={12} />
              {t('common.visibleOnlyToYou', 'Visible par vous seulement')}
            </span>
          )}
        </div>
        <BlockList blocks={blocks} messageId={messageId} currentUserId={currentUserId} onInteract={onInteract} />
      </div>
    </div>
  );
}
