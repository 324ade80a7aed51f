import { useMemo } from 'react';
import type { AttachmentPreviewRequest } from '../messageList/AttachmentTile';
import type { MessageSlots } from '../messageList/MessageItem';
import { channelView, type InteractOperation } from './channelViews';

/** The views of other areas drawn inside message rows: editor, blocks, bot row, preview. */
export function useMessageSlots(
  interact: InteractOperation,
  openAttachment: (request: AttachmentPreviewRequest) => void,
): MessageSlots {
  const Blocks = channelView('Blocks');
  const EphemeralRow = channelView('EphemeralRow');
  const InlineEditor = channelView('InlineEditor');
  return useMemo<MessageSlots>(
    () => ({
      renderEditor: (props) => <InlineEditor {...props} />,
      renderBlocks: (message) => <Blocks message={message} onInteract={interact} />,
      renderEphemeral: (message) => (
        <EphemeralRow
          message={message}
          createdAt={message.createdAt}
          visibleTo={message.metadata?.visibleTo ?? message.metadata?.visible_to}
          blocks={message.blocks ?? []}
          onInteract={interact}
        />
      ),
      onOpenAttachment: openAttachment,
    }),
    [Blocks, EphemeralRow, InlineEditor, interact, openAttachment],
  );
}
