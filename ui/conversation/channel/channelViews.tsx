// Views from other areas that the channel page hosts. Each registers its component here;
// until then the page draws a plain stand-in that keeps the slot and its inputs.
import type { ComponentType, ReactNode, Ref } from 'react';
import type { Channel, InteractionValues, Message, MessageBlock } from '../../api/types';
import type { AttachmentPreviewRequest } from '../messageList/AttachmentTile';
import { PlainComposer, PlainInlineEditor, SlotPlaceholder } from './standIns';

export type InteractOperation = (
  messageId: string,
  blockId: string,
  actionId: string,
  values?: InteractionValues,
) => Promise<boolean>;

export type ProjectActionKind = 'approve' | 'modify' | 'reject' | (string & {});

export interface ComposerHandle {
  addFiles: (files: File[]) => void;
}

export interface ComposerProps {
  channelId: string;
  onSend: (text: string, attachmentIds?: string[]) => void;
  onTyping: () => void;
  onEditLastMessage: () => void;
  ref?: Ref<ComposerHandle>;
}

export interface ProjectPanelProps {
  channelId: string;
  onProjectAction: (kind: ProjectActionKind, projectId: string) => void;
}

export interface ProjectBarProps {
  channelId: string;
  expanded: boolean;
  onToggle: () => void;
}

export interface ProjectsTabProps {
  channelId: string;
  onProjectAction: (kind: ProjectActionKind, projectId: string) => void;
}

export interface FilesTabProps {
  channelId: string;
  attachmentsVersion: number;
}

export interface PinsListProps {
  channelId: string;
}

export interface MembersPanelProps {
  channelId: string;
  onClose: () => void;
}

export interface ChannelDetailsProps {
  channel: Channel;
  open: boolean;
  onClose: () => void;
  onChannelUpdated: (changes: Partial<Channel>) => void;
  onChannelDeleted: () => void;
  currentUserId: string;
}

export interface BlocksProps {
  message: Message;
  onInteract: InteractOperation;
}

export interface EphemeralRowProps {
  message: Message;
  createdAt: string;
  visibleTo?: string;
  blocks: MessageBlock[];
  onInteract: InteractOperation;
}

export interface InlineEditorProps {
  message: Message;
  onSave: (text: string) => void;
  onCancel: () => void;
}

export interface AttachmentPreviewProps {
  request: AttachmentPreviewRequest;
  onClose: () => void;
}

export interface ChannelViews {
  Composer: ComponentType<ComposerProps>;
  ProjectPanel: ComponentType<ProjectPanelProps>;
  ProjectBar: ComponentType<ProjectBarProps>;
  ProjectsTab: ComponentType<ProjectsTabProps>;
  FilesTab: ComponentType<FilesTabProps>;
  PinsList: ComponentType<PinsListProps>;
  MembersPanel: ComponentType<MembersPanelProps>;
  ChannelDetails: ComponentType<ChannelDetailsProps>;
  Blocks: ComponentType<BlocksProps>;
  EphemeralRow: ComponentType<EphemeralRowProps>;
  InlineEditor: ComponentType<InlineEditorProps>;
  AttachmentPreview: ComponentType<AttachmentPreviewProps>;
}

function placeholder(label: string) {
  return function Placeholder(): ReactNode {
    return <SlotPlaceholder label={label} />;
  };
}

const standIns: ChannelViews = {
  Composer: PlainComposer,
  ProjectPanel: placeholder('Projet'),
  ProjectBar: placeholder('Projet'),
  ProjectsTab: placeholder('Projets'),
  FilesTab: placeholder('Documents'),
  PinsList: placeholder('Messages épinglés'),
  MembersPanel: placeholder('Membres'),
  ChannelDetails: () => null,
  Blocks: () => null,
  EphemeralRow: () => null,
  InlineEditor: PlainInlineEditor,
  AttachmentPreview: () => null,
};

const registered: Partial<ChannelViews> = {};

/** Puts a view into the channel page (replacing an earlier one); answers its removal. */
export function registerChannelView<K extends keyof ChannelViews>(name: K, component: ChannelViews[K]): () => void {
  registered[name] = component;
  return () => {
    if (registered[name] === component) delete registered[name];
  };
}

/** The registered view, or its stand-in. */
export function channelView<K extends keyof ChannelViews>(name: K): ChannelViews[K] {
  return (registered[name] ?? standIns[name]) as ChannelViews[K];
}
