// Applies one server event about channels, messages, counters, presence or agent activity
// to the stores. Both the open channel's stream and the presence channel feed it, each
// with its own options.
//
// Events come from the network: every key a rule needs is checked, and an event that lacks
// one is ignored. Effects are safe to repeat (a live copy and a replayed copy of the same
// event may both arrive).
import type { Channel, Id, Message, Reaction, Ticket } from '../api/types';
import { findLoadedMessage, type AppState } from '../state/appStore';
import type { ProjectActivityState } from '../state/projectActivityStore';
import { isRecord } from './events';
import { applyReactionChange, type MessageVersions } from './messageVersions';
import type { PresenceState } from './presenceStore';
import { messagePreviewText } from './preview';

export interface DispatchOptions {
  /** The channel of the stream, for events whose `channelId` is optional. */
  channelId?: Id;
  /** Enables the visibility filter of "new_message". */
  currentUserId?: Id;
  applyReactions?: boolean;
  routeThreadReplies?: boolean;
  bumpAttachmentsVersion?: boolean;
  bumpMembersVersion?: boolean;
  /** Called with a channel id when a counter arrives for a channel not in the list. */
  onMissingChannel?: (channelId: Id) => void;
  /**
   * The open channel's message versions: a sequenced event older than what a message
   * shows is not applied to it (a replayed copy arriving after a newer live one).
   */
  versions?: MessageVersions;
}

/** Delay before a finished or cancelled project leaves the channel. */
export const FINISHED_PROJECT_LINGER_MS = 3000;

type Event = Record<string, unknown>;

interface Context {
  app: AppState;
  presence: PresenceState;
  projects: ProjectActivityState | null;
  options: DispatchOptions;
  event: Event;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function num(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The versions to check the event against, with its sequence; none for unsequenced events. */
function versioned(ctx: Context): { versions: MessageVersions; seq: number } | null {
  const seq = num(ctx.event.seq);
  const versions = ctx.options.versions;
  return versions && seq !== undefined && seq > 0 ? { versions, seq } : null;
}

/** The event's own channel when it names one, else the stream's. */
function streamChannel(ctx: Context): Id | undefined {
  return nonEmpty(ctx.event.channelId) ?? nonEmpty(ctx.options.channelId);
}

function findMessage(app: AppState, channelId: Id, messageId: Id): Message | undefined {
  return findLoadedMessage(app.messages[channelId], messageId);
}

function visibleToOf(message: Message): string | undefined {
  const metadata = message.metadata;
  if (!isRecord(metadata)) return undefined;
  return nonEmpty(metadata.visibleTo) ?? nonEmpty(metadata.visible_to);
}

function onNewMessage(ctx: Context): void {
  const m = ctx.event.message;
  if (!isRecord(m) || !nonEmpty(m.id) || !nonEmpty(m.channelId)) return;
  const message = m as unknown as Message;
  const channelId = message.channelId;
  const { app, presence, options } = ctx;

  if (message.senderType != null && message.senderType !== 'User' && nonEmpty(message.senderId)) {
    presence.registerAgent(message.senderId);
  }
  const visibleTo = visibleToOf(message);
  if (visibleTo && options.currentUserId && visibleTo !== options.currentUserId) return;

  const parentId = nonEmpty(message.parentId);
  if (options.routeThreadReplies && parentId) {
    const parent = findMessage(app, channelId, parentId);
    // Remembered even while the root is not loaded: a root loaded later already counts it.
    const firstDelivery = app.noteCountedReply(channelId, parentId, message.id);
    // A count the server set after this reply already includes it.
    const check = versioned(ctx);
    const counted = check !== null && !check.versions.isNewer(parentId, 'threadRepliesCount', check.seq);
    if (parent && firstDelivery && !counted) {
      app.updateMessage(channelId, parentId, { threadRepliesCount: (parent.threadRepliesCount ?? 0) + 1 });
    }
    app.addThreadReply(parentId, message);
  } else {
    app.addMessage(channelId, message);
    const check = versioned(ctx);
    if (check) check.versions.noteCreated(message.id, check.seq);
    if (options.bumpAttachmentsVersion && Array.isArray(message.attachments) && message.attachments.length > 0) {
      app.bumpAttachmentsVersion(channelId);
    }
  }
  if (!parentId) {
    app.updateChannel(channelId, {
      lastMessageAt: message.createdAt,
      lastMessagePreview: messagePreviewText(message.content),
      lastMessageSenderName: message.senderName,
    });
  }
}

function onMessageUpdated(ctx: Context): void {
  const m = ctx.event.message;
  if (!isRecord(m) || !nonEmpty(m.id) || !nonEmpty(m.channelId)) return;
  const channelId = m.channelId as Id;
  const messageId = m.id as Id;
  let fields: Partial<Message> | null = m as Partial<Message>;
  const check = versioned(ctx);
  if (check && findMessage(ctx.app, channelId, messageId)) {
    fields = check.versions.freshFields(messageId, fields, check.seq);
    if (!fields) return;
  }
  ctx.app.updateMessage(channelId, messageId, fields);
}

/** Whether a sequenced event may set these keys of a loaded message (always when unsequenced). */
function mayTake(ctx: Context, channelId: Id, messageId: Id, keys: string[]): boolean {
  const check = versioned(ctx);
  if (!check || !findMessage(ctx.app, channelId, messageId)) return true;
  return check.versions.takeKeys(messageId, keys, check.seq);
}

function onMessageDeleted(ctx: Context): void {
  const channelId = nonEmpty(ctx.event.channelId);
  const messageId = nonEmpty(ctx.event.messageId);
  if (!channelId || !messageId || !mayTake(ctx, channelId, messageId, ['content', 'deletedAt'])) return;
  ctx.app.removeMessage(channelId, messageId);
}

function onTyping(ctx: Context): void {
  const channelId = streamChannel(ctx);
  const userId = nonEmpty(ctx.event.userId);
  if (!channelId || !userId) return;
  ctx.presence.addTyping(channelId, userId, text(ctx.event.userName) ?? '', text(ctx.event.status));
}

function onAgentActivity(ctx: Context): void {
  const channelId = streamChannel(ctx);
  const agentId = nonEmpty(ctx.event.agentId);
  const agentName = text(ctx.event.agentName);
  if (!channelId || !agentId || agentName === undefined) return;
  ctx.presence.addAgentActivity(channelId, agentId, agentName, text(ctx.event.status), {
    label: text(ctx.event.note),
    missionId: text(ctx.event.missionId),
    runId: text(ctx.event.runId),
  });
}

function onAgentActivityEnd(ctx: Context): void {
  const channelId = streamChannel(ctx);
  const agentId = nonEmpty(ctx.event.agentId);
  if (!channelId || !agentId) return;
  ctx.presence.endAgentActivity(channelId, agentId, {
    missionId: text(ctx.event.missionId),
    runId: text(ctx.event.runId),
  });
}

function reactionTarget(ctx: Context): { channelId: Id; message: Message; emoji: string; actorId: Id } | null {
  if (ctx.options.applyReactions === false) return null;
  const channelId = nonEmpty(ctx.event.channelId);
  const messageId = nonEmpty(ctx.event.messageId);
  const emoji = nonEmpty(ctx.event.emoji);
  const actorId = nonEmpty(ctx.event.actorId);
  if (!channelId || !messageId || !emoji || !actorId) return null;
  const message = findMessage(ctx.app, channelId, messageId);
  return message ? { channelId, message, emoji, actorId } : null;
}

function reactionsOf(message: Message): Reaction[] {
  return Array.isArray(message.reactions) ? message.reactions : [];
}

function reactionHandler(added: boolean) {
  return (ctx: Context) => {
    const target = reactionTarget(ctx);
    if (!target) return;
    const { channelId, message, emoji, actorId } = target;
    const check = versioned(ctx);
    if (check && !check.versions.takeReactionChange(message.id, { seq: check.seq, emoji, actorId, added })) return;
    ctx.app.updateMessage(channelId, message.id, {
      reactions: applyReactionChange(reactionsOf(message), { emoji, actorId, added }),
    });
  };
}

function onPresenceUpdate(ctx: Context): void {
  applyPresenceUpdate(ctx.presence, ctx.event);
}

function onStatusUpdate(ctx: Context): void {
  applyStatusUpdate(ctx.presence, ctx.event);
}

function onPresenceSnapshot(ctx: Context): void {
  applyPresenceSnapshot(ctx.presence, ctx.event);
}

/** "presence_update": online, away, or anything else for offline. */
export function applyPresenceUpdate(presence: PresenceState, event: Event): void {
  const userId = nonEmpty(event.userId);
  if (!userId) return;
  if (event.status === 'online') presence.setOnline(userId);
  else if (event.status === 'away') presence.setAway(userId);
  else presence.setOffline(userId);
}

export function applyStatusUpdate(presence: PresenceState, event: Event): void {
  const userId = nonEmpty(event.userId);
  if (!userId) return;
  const emoji = text(event.emoji);
  const statusText = text(event.text);
  if (emoji || statusText) presence.setCustomStatus(userId, emoji ?? null, statusText ?? null);
  else presence.clearCustomStatus(userId);
}

/** A snapshot never marks anybody offline and never clears a custom status. */
export function applyPresenceSnapshot(presence: PresenceState, event: Event): void {
  if (!Array.isArray(event.users)) return;
  for (const user of event.users) {
    if (!isRecord(user)) continue;
    const userId = nonEmpty(user.userId);
    if (!userId) continue;
    if (user.status === 'online') presence.setOnline(userId);
    else if (user.status === 'away') presence.setAway(userId);
    const emoji = text(user.emoji);
    const statusText = text(user.text);
    if (emoji || statusText) presence.setCustomStatus(userId, emoji ?? null, statusText ?? null);
  }
}

function isListed(app: AppState, channelId: Id): boolean {
  return app.channels.some((c) => c.id === channelId);
}

/** A cursor-bearing event older than the stored cursor is stale. */
function olderThanCursor(app: AppState, channelId: Id, lastReadAt: unknown): boolean {
  const cursor = app.readCursors[channelId];
  return typeof lastReadAt === 'string' && cursor !== undefined && lastReadAt < cursor;
}

function onUnreadUpdate(ctx: Context): void {
  const { app, event, options } = ctx;
  const channelId = nonEmpty(event.channelId);
  const count = num(event.count);
  if (!channelId || count === undefined) return;

  if (!olderThanCursor(app, channelId, event.lastReadAt)) {
    app.setUnreadCount(channelId, count);
    const mentions = num(event.mentions);
    if (mentions !== undefined) app.setMentionCount(channelId, mentions);
  }
  const last = event.lastMessage;
  if (isRecord(last)) {
    app.updateChannel(channelId, {
      lastMessageAt: text(last.at),
      lastMessagePreview: text(last.preview),
      lastMessageSenderName: text(last.senderName),
    });
  }
  const channel = app.channels.find((c) => c.id === channelId);
  if (typeof event.muted === 'boolean' && channel) {
    const isMuted = channel.notificationPreference === 'muted';
    if (isMuted !== event.muted) {
      app.updateChannel(channelId, { notificationPreference: event.muted ? 'muted' : 'all_messages' });
    }
  }
  if (options.onMissingChannel && count > 0 && !channel) options.onMissingChannel(channelId);
}

function onReadStateUpdate(ctx: Context): void {
  const { app, event } = ctx;
  const channelId = nonEmpty(event.channelId);
  const count = num(event.count);
  if (!channelId || count === undefined) return;
  if (olderThanCursor(app, channelId, event.lastReadAt)) return;
  if (typeof event.lastReadAt === 'string') app.setReadCursor(channelId, event.lastReadAt);
  app.setUnreadCount(channelId, count);
  const mentions = num(event.mentions);
  if (mentions !== undefined) app.setMentionCount(channelId, mentions);
}

function onChannelAdded(ctx: Context): void {
  const channel = ctx.event.channel;
  if (!isRecord(channel) || !nonEmpty(channel.id)) return;
  const added = channel as unknown as Channel;
  if (!isListed(ctx.app, added.id)) ctx.app.addChannel(added);
  const unread = num(ctx.event.unreadCount);
  if (unread !== undefined && unread > 0) ctx.app.setUnreadCount(added.id, unread);
  ctx.presence.registerAgentsFromChannels([added]);
}

function onChannelUpdated(ctx: Context): void {
  const channelId = nonEmpty(ctx.event.channelId);
  if (channelId && isRecord(ctx.event.channel)) ctx.app.updateChannel(channelId, ctx.event.channel as Partial<Channel>);
}

function onChannelGone(ctx: Context): void {
  const channelId = nonEmpty(ctx.event.channelId);
  if (channelId) ctx.app.removeChannel(channelId);
}

function pinHandler(pinned: boolean) {
  return (ctx: Context) => {
    const channelId = nonEmpty(ctx.event.channelId);
    const messageId = nonEmpty(ctx.event.messageId);
    if (!channelId || !messageId || !mayTake(ctx, channelId, messageId, ['pinned'])) return;
    ctx.app.updateMessage(channelId, messageId, { pinned });
  };
}

function onMemberChange(ctx: Context): void {
  const channelId = streamChannel(ctx);
  if (ctx.options.bumpMembersVersion && channelId) ctx.app.bumpMembersVersion(channelId);
}

function onActivityUpdate(ctx: Context): void {
  const { projects, event } = ctx;
  const channelId = streamChannel(ctx);
  const activity = event.activity;
  if (!projects || !channelId || !isRecord(activity)) return;
  const projectId = nonEmpty(activity.projectId);
  if (!projectId) return;
  const status = text(activity.projectStatus) ?? '';
  const progress = isRecord(activity.progress)
    ? { done: num(activity.progress.done) ?? 0, total: num(activity.progress.total) ?? 0 }
    : { done: 0, total: 0 };
  const tickets = Array.isArray(activity.tickets) ? (activity.tickets as Ticket[]) : [];
  projects.setActivity(channelId, { id: projectId, label: text(activity.projectLabel) ?? '', status, progress }, tickets);
  if (status === 'done' || status === 'cancelled') {
    // A newer project may have taken the channel meanwhile; only this one is cleared.
    setTimeout(() => projects.clearActivityOf(channelId, projectId), FINISHED_PROJECT_LINGER_MS);
  }
}

const HANDLERS: Record<string, (ctx: Context) => void> = {
  new_message: onNewMessage,
  message_updated: onMessageUpdated,
  message_deleted: onMessageDeleted,
  typing: onTyping,
  agent_activity: onAgentActivity,
  agent_activity_end: onAgentActivityEnd,
  reaction_added: reactionHandler(true),
  reaction_removed: reactionHandler(false),
  presence_update: onPresenceUpdate,
  status_update: onStatusUpdate,
  presence_snapshot: onPresenceSnapshot,
  unread_update: onUnreadUpdate,
  read_state_update: onReadStateUpdate,
  channel_added: onChannelAdded,
  channel_updated: onChannelUpdated,
  channel_archived: onChannelGone,
  channel_removed: onChannelGone,
  message_pinned: pinHandler(true),
  message_unpinned: pinHandler(false),
  member_joined: onMemberChange,
  member_left: onMemberChange,
  activity_update: onActivityUpdate,
};

/**
 * Applies one event. Look-ups (parents, reaction targets, channels, cursors) read the
 * given states; every change goes through the stores' operations.
 */
export function dispatchChannelEvent(
  app: AppState,
  presence: PresenceState,
  event: unknown,
  projects: ProjectActivityState | null,
  options: DispatchOptions = {},
): void {
  if (!isRecord(event) || typeof event.type !== 'string') return;
  const handler = Object.hasOwn(HANDLERS, event.type) ? HANDLERS[event.type] : undefined;
  handler?.({ app, presence, projects, options, event });
}
