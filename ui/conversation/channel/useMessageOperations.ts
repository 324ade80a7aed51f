// Every action on the messages of the channel shown. Actions the user sees at once are
// applied to the store before the request and put back, or marked failed, on failure.
import { useMemo } from 'react';
import { useApi } from '../../api/context';
import type { Id, InteractionValues, Message } from '../../api/types';
import { useAppStore } from '../../state/appStore';
import type { MessageOperations } from '../messageList/MessageItem';
import type { InteractOperation } from '../blocks/channelSlots';
import { mergeSnapshot } from '../../realtime/snapshotMerge';
import { optimisticMessage, type Sender } from './optimisticMessage';

export interface ChannelMessageOperations extends MessageOperations {
  onToggleReaction: (messageId: Id, emoji: string) => void;
  send: (text: string, attachmentIds?: string[]) => void;
  interact: InteractOperation;
}

function findMessage(channelId: Id, messageId: Id): Message | undefined {
  return useAppStore.getState().messages[channelId]?.find((m) => m.id === messageId);
}

/** Takes a message out of the channel's list altogether (not a deletion mark). */
function dropMessage(channelId: Id, messageId: Id): void {
  const store = useAppStore.getState();
  const list = store.messages[channelId];
  if (list?.some((m) => m.id === messageId)) store.setMessages(channelId, list.filter((m) => m.id !== messageId));
}

export function useMessageOperations(channelId: Id, sender: Sender): ChannelMessageOperations {
  const channels = useApi().channels;
  const senderId = sender.id;
  const senderName = sender.displayName;

  return useMemo(() => {
    const store = () => useAppStore.getState();

    const post = (optimisticId: Id, content: string, attachmentIds: string[] | undefined, clientId: string) => {
      channels
        .sendMessage(channelId, { content, attachmentIds, clientId })
        .then((saved) => {
          dropMessage(channelId, optimisticId);
          store().addMessage(channelId, saved);
        })
        .catch(() => store().updateMessage(channelId, optimisticId, { sendStatus: 'failed' }));
    };

    const send = (text: string, attachmentIds?: string[]) => {
      const ids = attachmentIds && attachmentIds.length > 0 ? attachmentIds : undefined;
      const message = optimisticMessage(channelId, { id: senderId, displayName: senderName }, text, ids);
      store().addMessage(channelId, message);
      post(message.id, text, ids, message.clientId!);
    };

    const onRetry = (messageId: Id) => {
      const message = findMessage(channelId, messageId);
      if (!message || message.sendStatus !== 'failed') return;
      store().updateMessage(channelId, messageId, { sendStatus: 'pending' });
      post(messageId, message.content, message.metadata?.pendingAttachmentIds, message.clientId ?? '');
    };

    const onDiscard = (messageId: Id) => dropMessage(channelId, messageId);

    const onDelete = (messageId: Id) => {
      const before = findMessage(channelId, messageId);
      store().removeMessage(channelId, messageId);
      channels.deleteMessage(channelId, messageId).catch(() => {
        // The server kept it: show it again as it was.
        if (before) store().updateMessage(channelId, messageId, { content: before.content, deletedAt: before.deletedAt ?? null });
      });
    };

    const onToggleReaction = (messageId: Id, emoji: string) => {
      const reaction = findMessage(channelId, messageId)?.reactions?.find((r) => r.emoji === emoji);
      const mine = reaction?.actorIds.includes(senderId) ?? false;
      // The new state arrives through the channel stream.
      const request = mine
        ? channels.removeReaction(channelId, messageId, emoji)
        : channels.addReaction(channelId, messageId, emoji);
      request.catch(() => {});
    };

    const interact: InteractOperation = (messageId, blockId, actionId, values?: InteractionValues) =>
      channels.messageInteraction(channelId, messageId, blockId, actionId, values).then(
        () => {
          // An answered system prompt goes away; an agent's message keeps its content.
          if (findMessage(channelId, messageId)?.messageType === 'system') store().removeMessage(channelId, messageId);
          return true;
        },
        () => false,
      );

    const onPin = (messageId: Id, pinned: boolean) => {
      store().updateMessage(channelId, messageId, { pinned: !pinned });
      const request = pinned ? channels.unpinMessage(channelId, messageId) : channels.pinMessage(channelId, messageId);
      request.catch(() => store().updateMessage(channelId, messageId, { pinned }));
    };

    const onEdit = (messageId: Id, text: string) => {
      store().updateMessage(channelId, messageId, { content: text, editedAt: new Date().toISOString() });
      channels.updateMessage(channelId, messageId, text).catch(() => {
        channels
          .messages(channelId)
          .then((page) => {
            const current = store().messages[channelId];
            store().setMessages(channelId, mergeSnapshot(page.messages ?? [], current));
          })
          .catch(() => {});
      });
    };

    return { send, onRetry, onDiscard, onDelete, onToggleReaction, interact, onPin, onEdit };
  }, [channels, channelId, senderId, senderName]);
}
