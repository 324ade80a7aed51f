// The composer views in the shape the channel page hosts them.
import type { ComponentType } from 'react';
import type { ComposerProps as ComposerSlotProps, InlineEditorProps as SlotProps } from '../channel/channelViews';
import { Composer } from './Composer';
import { InlineEditor } from './InlineEditor';

/** The composer as the channel page's composer slot takes it. */
export const ChannelComposer: ComponentType<ComposerSlotProps> = Composer;

export function MessageInlineEditor({ message, onSave, onCancel }: SlotProps) {
  return <InlineEditor channelId={message.channelId} content={message.content} onSave={onSave} onCancel={onCancel} />;
}
