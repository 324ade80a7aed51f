// The composer views in the shape the channel page hosts them.
import type { InlineEditorProps as SlotProps } from '../channel/channelViews';
import { InlineEditor } from './InlineEditor';

export function MessageInlineEditor({ message, onSave, onCancel }: SlotProps) {
  return <InlineEditor channelId={message.channelId} content={message.content} onSave={onSave} onCancel={onCancel} />;
}
