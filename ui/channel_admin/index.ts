export { AttachmentPreview, type AttachmentPreviewProps } from './AttachmentPreview';
export { ChannelDetails, type ChannelDetailsProps, type DetailsTab } from './ChannelDetails';
export { FilesTab, type FilesTabProps } from './FilesTab';
export { MembersPanel, type MembersPanelProps } from './MembersPanel';
export { PinsList, type PinsListProps } from './PinsList';
