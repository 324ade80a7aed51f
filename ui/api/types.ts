// Records exchanged with the instance's REST API.
// Chat resources answer in camelCase; mission resources keep snake_case.

export type Id = string;
/** ISO 8601 text in one fixed UTC format, so string order is time order. */
export type Timestamp = string;

export type ChannelType = 'public' | 'private' | 'direct' | 'project' | 'mission' | (string & {});
export type NotificationPreference = 'all_messages' | 'mentions_only' | 'muted';
export type MemberRole = 'owner' | 'admin' | (string & {});

export interface MissionContext {
  workspaceId?: string;
  workspaceName?: string;
  /** A CSS colour. */
  workspaceColor?: string;
}

export interface ChannelMissionMetadata {
  mission_id?: string;
  agent_name?: string;
  site_url?: string;
  corvane_status?: string;
  corvaneStatus?: string;
  [key: string]: unknown;
}

export interface ChannelMetadata {
  mission?: ChannelMissionMetadata;
  [key: string]: unknown;
}

export interface Channel {
  id: Id;
  name: string;
  description?: string | null;
  topic?: string | null;
  channelType: ChannelType;
  createdAt: Timestamp;
  creatorId?: string | null;
  creatorName?: string | null;
  creatorAvatarUrl?: string | null;
  creatorActorType?: string | null;
  creatorAvatarColor?: string | null;
  memberRole?: MemberRole | null;
  membershipsCount: number;
  isFavorite: boolean;
  section: string | null;
  hidden: boolean;
  /** Absent means "all_messages". */
  notificationPreference?: NotificationPreference | null;
  lastMessageAt?: Timestamp | null;
  lastMessagePreview?: string | null;
  lastMessageSenderName?: string | null;
  otherMemberId?: string | null;
  /** "User" for a person; any other value (an agent class) marks an agent. */
  otherMemberType?: string | null;
  otherMemberActorType?: string | null;
  otherMemberAvatarUrl?: string | null;
  otherMemberAvatarColor?: string | null;
  missionContext?: MissionContext | null;
  metadata?: ChannelMetadata | null;
}

export interface Reaction {
  emoji: string;
  count: number;
  actorIds: string[];
}

export interface Attachment {
  id: Id;
  name: string;
  /** May be relative to the instance. */
  url: string;
  previewUrl?: string | null;
  contentType: string;
  size?: number | null;
  /** The document storing the file; its page is "/documents/files/<attachableId>". */
  attachableId?: string | null;
  sharedBy?: string | null;
}

/** An interactive block as it arrives; its own view narrows it by `type`. */
export interface MessageBlock {
  type: string;
  [key: string]: unknown;
}

export interface MessageMetadata {
  visibleTo?: string;
  visible_to?: string;
  /** "project_plan" suppresses block rendering. */
  type?: string;
  /** Client only: uploads of a message being sent. */
  pendingAttachmentIds?: string[];
  [key: string]: unknown;
}

export type MessageType = 'text' | 'system' | 'agent_response' | (string & {});
/** Client only: state of an optimistic placeholder. */
export type SendStatus = 'pending' | 'failed';

export interface Message {
  id: Id;
  channelId: Id;
  parentId?: Id | null;
  senderId: string;
  senderName: string;
  senderType?: string | null;
  senderActorType?: string | null;
  senderAvatarUrl?: string | null;
  senderAvatarColor?: string | null;
  content: string;
  messageType: MessageType;
  threadRepliesCount: number;
  mentionedActorIds: string[];
  mentionedDocumentIds: string[];
  createdAt: Timestamp;
  editedAt?: Timestamp | null;
  deletedAt?: Timestamp | null;
  pinned?: boolean;
  reactions: Reaction[];
  attachments: Attachment[];
  blocks?: MessageBlock[] | null;
  metadata?: MessageMetadata | null;
  clientId?: string | null;
  /** Client only, never sent. */
  sendStatus?: SendStatus;
}

export interface PinEntry {
  id: Id;
  message: Message;
}

export interface ChannelMember {
  id: Id;
  name: string;
  /** Class name; "user" (any case) marks a person. */
  type: string;
  /** When present, "bot" alone marks an agent and `type` is ignored. */
  actorType?: string | null;
  avatarUrl?: string | null;
  avatarColor?: string | null;
  online: boolean;
  role: MemberRole;
}

export interface ActorSummary {
  id: Id;
  displayName: string;
  type: string;
  actorType?: string | null;
  avatarUrl?: string | null;
  avatarColor?: string | null;
}

export interface AgentPresentation {
  jobTitle?: string | null;
  headline?: string | null;
  bio?: string | null;
  expertise?: string[] | null;
}

export interface AgentProfile {
  id: Id;
  displayName: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
  model?: string | null;
  tools?: unknown[] | null;
  jobTitle?: string | null;
  headline?: string | null;
  description?: string | null;
  bio?: string | null;
  expertise?: string[] | null;
  /** Takes precedence over the top-level keys of the same name. */
  presentation?: AgentPresentation | null;
}

export interface ActorMentionCandidate {
  id: Id;
  /** First present of `name`, `displayName`, `label` is the label. */
  name?: string | null;
  displayName?: string | null;
  label?: string | null;
  /** "Agents::Agent" marks an agent. */
  type?: string | null;
  /** false marks an actor who is not a member of the channel. */
  isMember?: boolean | null;
}

export interface ChannelMentionCandidate {
  id: Id;
  name?: string | null;
  label?: string | null;
  channelType?: ChannelType | null;
}

export interface DocumentMentionCandidate {
  id: Id;
  name?: string | null;
  label?: string | null;
  contentType?: string | null;
}

export type MentionCandidate = ActorMentionCandidate | ChannelMentionCandidate | DocumentMentionCandidate;

export interface SlashCommand {
  id: string;
  label: string;
  description: string;
}

export interface DocumentSummary {
  id: Id;
  name: string;
  path?: string | null;
  contentType?: string | null;
  size?: number | null;
}

export interface DocumentPlace {
  id: Id;
  kind: 'workspace' | 'folder' | (string & {});
  name: string;
}

export interface DocumentBrowseListing {
  /** From the root to the current place. */
  breadcrumb: DocumentPlace[];
  entries: DocumentPlace[];
  files: DocumentSummary[];
}

export interface MessageSearchHit {
  id: Id;
  content: string;
  senderName: string;
  channelId: Id;
  channelName: string;
}

export interface ActivityItem {
  id: Id;
  /** "mention", any other value is a reaction. */
  kind: string;
  emoji?: string | null;
  actorName: string;
  channelId: Id;
  channelName: string;
  preview?: string | null;
  createdAt: Timestamp;
}

export interface ProjectProgress {
  done: number;
  total: number;
}

export interface Project {
  id: Id;
  label: string;
  status: string;
  progress?: ProjectProgress | null;
  completedAt?: Timestamp | null;
}

export interface TicketSubtask {
  id: Id;
  title: string;
  status: string;
}

export interface Ticket {
  id: Id;
  title: string;
  status: string;
  /** "human" or an agent. */
  assigneeType: string;
  subtasks?: TicketSubtask[] | null;
}

export interface UserProfile {
  id: Id;
  firstName: string;
  lastName: string;
  displayName: string;
  email: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

export interface UserSettings {
  dndEnabled: boolean;
  /** "HH:MM". */
  dndStart?: string | null;
  dndEnd?: string | null;
  mentionsBypassDnd: boolean;
  showMessagePreview: boolean;
  emailDigestEnabled: boolean;
  /** Minutes: 15, 30, 60 or 240. */
  emailDigestInterval: number;
}

/** Body of a settings change: only the changed keys, snake_case. */
export interface UserSettingsPatch {
  dnd_enabled?: boolean;
  dnd_start?: string;
  dnd_end?: string;
  mentions_bypass_dnd?: boolean;
  show_message_preview?: boolean;
  email_digest_enabled?: boolean;
  email_digest_interval?: number;
}

export interface UnreadCounts {
  unreadCounts: Record<Id, number>;
  /** Missing means no mention counts. */
  mentionCounts?: Record<Id, number> | null;
}

export interface ChannelSnapshot {
  channel?: Channel | null;
  /** Latest page, oldest first. */
  messages: Message[];
  hasMore: boolean;
  lastReadMessageId?: Id | null;
  eventsSeq: number;
}

export interface MessagePage {
  /** Oldest first. */
  messages: Message[];
  hasMore: boolean;
}

/** A channel stream event as replayed by the events endpoint. */
export interface ChannelStreamEventRecord {
  type: string;
  seq: number;
  [key: string]: unknown;
}

export interface ChannelEventPage {
  events: ChannelStreamEventRecord[];
  hasMore: boolean;
  resetRequired?: boolean | null;
}

export interface UploadResult {
  id: Id;
}

export interface OAuthConfig {
  clientId: string;
  cableUrl?: string | null;
}

// --- group answers ---

export interface ChannelListResponse {
  channels: Channel[];
}

export interface MembersResponse {
  /** Missing key = empty. */
  members?: ChannelMember[];
}

export interface PinsResponse {
  /** Missing key = empty. */
  pins?: PinEntry[];
}

export interface AttachmentsResponse {
  attachments: Attachment[];
}

export interface MembershipUpdateResponse {
  notificationPreference: NotificationPreference;
}

export interface FavoriteToggleResponse {
  isFavorite: boolean;
}

export interface AddMemberResponse {
  member: ChannelMember;
}

export interface ActiveProjectResponse {
  project: Project | null;
  tickets?: Ticket[] | null;
}

export interface ProjectsResponse {
  activeProject?: Project | null;
  activeTickets?: Ticket[] | null;
  /** Missing key = empty. */
  completedProjects?: Project[] | null;
}

export interface ActivityResponse {
  /** In display order; missing key = empty. */
  items?: ActivityItem[];
}

// --- request fields (camelCase on the client, turned into snake_case bodies) ---

export interface CreateChannelFields {
  name: string;
  description?: string;
  channelType?: ChannelType;
  memberIds?: string[];
}

export interface CreateProjectChannelFields {
  name: string;
  description?: string;
  agentId?: string;
  projectTypeId?: string;
}

export interface UpdateChannelFields {
  name?: string;
  description?: string;
  topic?: string;
  [key: string]: unknown;
}

export interface UpdateMembershipFields {
  notification_preference?: NotificationPreference;
  [key: string]: unknown;
}

export interface MessagesQuery {
  before?: Id;
  limit?: number;
  parentId?: Id;
}

export interface SendMessageFields {
  content: string;
  parentId?: Id;
  attachmentIds?: string[];
  clientId?: string;
}

/** Where to browse: a folder wins over a workspace; neither is the root. */
export interface BrowsePlace {
  folderId?: Id;
  workspaceId?: Id;
}

export interface SearchActorsOptions {
  includeAgents?: boolean;
}

export type InteractionValues = Record<string, string | boolean>;

// --- mission resources (snake_case throughout) ---

/** A mission event as it arrives; the mission model reads its fields. */
export interface MissionEventRecord {
  type: string;
  [key: string]: unknown;
}

export interface MissionRecord {
  run_id: string | null;
  corvane_status: string | null;
  [key: string]: unknown;
}

export interface MissionStreamDescriptor {
  run_id: string | null;
  status: string | null;
  /** May be absent (a mission without events yet). */
  events?: MissionEventRecord[] | null;
  ws_url?: string | null;
  signed_stream_name?: string | null;
}

/** The answer to an interaction, sent unchanged. */
export type MissionInteractionResponse = Record<string, unknown>;

export interface MissionInteractionAnswer {
  run_id: string | null;
  status: string | null;
  resumed: boolean;
}

export interface MissionWakeAnswer {
  woken: boolean;
  run_id: string | null;
  status: string | null;
}

export interface MissionDeliverableFile {
  id: string;
  name: string;
  path: string;
  byte_size: number;
  content_type: string;
}

export interface MissionDeliverables {
  files: MissionDeliverableFile[];
  site_url?: string | null;
}
