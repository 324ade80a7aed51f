import { useMemo } from 'react';
import { EphemeralBlocksRow, MessageBlocks, type InteractOperation } from '../blocks/channelSlots';
import { MessageInlineEditor } from '../composer/channelSlots';
import type { AttachmentPreviewRequest } from '../messageList/AttachmentTile';
import type { MessageSlots } from '../messageList/MessageItem';

/** The views of other areas drawn inside message rows: editor, blocks, bot row, preview. */
export function useMessageSlots(
  interact: InteractOperation,
  openAttachment: (request: AttachmentPreviewRequest) => void,
): MessageSlots {
  return useMemo<MessageSlots>(
    () => ({
      renderEditor: (props) => <MessageInlineEditor {...props} />,
      renderBlocks: (message) => <MessageBlocks message={message} onInteract={interact} />,
      renderEphemeral: (message) => (
        <EphemeralBlocksRow
          message={message}
          createdAt={message.createdAt}
          visibleTo={message.metadata?.visibleTo ?? message.metadata?.visible_to}
          blocks={message.blocks ?? []}
          onInteract={interact}
        />
      ),
      onOpenAttachment: openAttachment,
    }),
    [interact, openAttachment],
  );
}
