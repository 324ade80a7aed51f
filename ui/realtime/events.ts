// Events of the channel streams and the presence channel, as the server sends them.
import type { Channel, Id, Message, ProjectProgress, Ticket, Timestamp } from '../api/types';

interface Sequenced {
  /** Present on channel stream events. */
  seq?: number;
}

export interface NewMessageEvent extends Sequenced {
  type: 'new_message';
  message: Message;
}
export interface MessageUpdatedEvent extends Sequenced {
  type: 'message_updated';
  message: Partial<Message> & { id: Id; channelId: Id };
}
export interface MessageDeletedEvent extends Sequenced {
  type: 'message_deleted';
  channelId: Id;
  messageId: Id;
}
export interface TypingEvent extends Sequenced {
  type: 'typing';
  channelId?: Id;
  userId: Id;
  userName: string;
  status?: string;
}
export interface AgentActivityEvent extends Sequenced {
  type: 'agent_activity';
  channelId?: Id;
  agentId: Id;
  agentName: string;
  status?: string;
  note?: string;
  missionId?: string;
  runId?: string;
}
export interface AgentActivityEndEvent extends Sequenced {
  type: 'agent_activity_end';
  channelId?: Id;
  agentId: Id;
  missionId?: string;
  runId?: string;
}
export interface ReactionEvent extends Sequenced {
  type: 'reaction_added' | 'reaction_removed';
  channelId: Id;
  messageId: Id;
  emoji: string;
  actorId: Id;
}
export interface PresenceUpdateEvent {
  type: 'presence_update';
  userId: Id;
  status: string;
}
export interface StatusUpdateEvent {
  type: 'status_update';
  userId: Id;
  emoji?: string | null;
  text?: string | null;
}
export interface PresenceSnapshotEvent {
  type: 'presence_snapshot';
  users?: { userId: Id; status: string; emoji?: string | null; text?: string | null }[];
}
export interface UnreadUpdateEvent {
  type: 'unread_update';
  channelId: Id;
  count: number;
  mentions?: number;
  lastReadAt?: Timestamp;
  lastMessage?: { at: Timestamp; preview: string; senderName: string };
  muted?: boolean;
  notification?: { senderId: Id; senderName: string; content: string };
}
export interface ReadStateUpdateEvent {
  type: 'read_state_update';
  channelId: Id;
  lastReadAt?: Timestamp;
  count: number;
  mentions?: number;
}
export interface ChannelAddedEvent {
  type: 'channel_added';
  channel: Channel;
  unreadCount?: number;
}
export interface ChannelUpdatedEvent extends Sequenced {
  type: 'channel_updated';
  channelId: Id;
  channel: Partial<Channel>;
}
export interface ChannelRemovedEvent extends Sequenced {
  type: 'channel_archived' | 'channel_removed';
  channelId: Id;
}
export interface PinEvent extends Sequenced {
  type: 'message_pinned' | 'message_unpinned';
  channelId: Id;
  messageId: Id;
}
export interface MemberEvent extends Sequenced {
  type: 'member_joined' | 'member_left';
  channelId?: Id;
}
export interface ActivityUpdateEvent extends Sequenced {
  type: 'activity_update';
  channelId?: Id;
  activity: {
    projectId: Id;
    projectLabel: string;
    projectStatus: string;
    progress: ProjectProgress;
    tickets?: Ticket[];
  };
}

export type ChannelEvent =
  | NewMessageEvent
  | MessageUpdatedEvent
  | MessageDeletedEvent
  | TypingEvent
  | AgentActivityEvent
  | AgentActivityEndEvent
  | ReactionEvent
  | PresenceUpdateEvent
  | StatusUpdateEvent
  | PresenceSnapshotEvent
  | UnreadUpdateEvent
  | ReadStateUpdateEvent
  | ChannelAddedEvent
  | ChannelUpdatedEvent
  | ChannelRemovedEvent
  | PinEvent
  | MemberEvent
  | ActivityUpdateEvent;

/** What arrives on the wire: any JSON value, narrowed by the dispatcher. */
export type RawEvent = { type?: unknown; seq?: unknown; [key: string]: unknown };

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
