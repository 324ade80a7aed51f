// Imported once at start-up: the conversation views that the channel page hosts.
import { registerChannelView } from './channel/channelViews';
import { ChannelComposer, MessageInlineEditor } from './composer';
import { MessageBlocks, EphemeralBlocksRow } from './blocks';
import './frame/register';

registerChannelView('Composer', ChannelComposer);
registerChannelView('InlineEditor', MessageInlineEditor);
registerChannelView('Blocks', MessageBlocks);
registerChannelView('EphemeralRow', EphemeralBlocksRow);
