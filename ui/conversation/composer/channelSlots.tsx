// The inline editor in the shape the message rows host it.
import type { Message } from '../../api/types';
import { InlineEditor } from './InlineEditor';

export interface MessageInlineEditorProps {
  message: Message;
  onSave: (text: string) => void;
  onCancel: () => void;
}

export function MessageInlineEditor({ message, onSave, onCancel }: MessageInlineEditorProps) {
  return <InlineEditor channelId={message.channelId} content={message.content} onSave={onSave} onCancel={onCancel} />;
}
