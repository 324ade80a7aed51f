// The pages behind the frame's routes that carry the message rows, Markdown and the mission
// view: loaded on demand so that the frame and its channel list are drawn without them.
export { ChannelPage } from '../channel/ChannelPage';
export { DraftsPage } from '../../navigation/pages/DraftsPage';
