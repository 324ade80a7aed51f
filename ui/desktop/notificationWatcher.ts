// Native notifications for what concerns the signed-in user: new messages and unread
// updates from the real-time stream, and missions that start waiting for an answer.
import type { Channel, Message } from '../api/types';
import type { AppStoreApi } from '../state/appStore';
import { messageNotification, type NotificationText } from './notificationText';
import type { PermissionState } from './notificationPermission';

export interface MessageSource {
  onMessage(callback: (message: unknown) => void): void;
  offMessage(callback: (message: unknown) => void): void;
}

export interface NotificationWatcherOptions {
  transport: MessageSource;
  /** Read at each event: the profile may arrive after the session started. */
  currentUserId: () => string;
  app: AppStoreApi;
  /** Whether the user's preference allows notifications (read at each event). */
  enabled: () => boolean;
  /** Whether the window has the keyboard focus. */
  hasFocus: () => boolean;
  determinePermission: () => Promise<boolean>;
  askPermission: () => Promise<string>;
  show: (title: string, body: string) => void;
  onPermission: (state: PermissionState) => void;
  now?: () => number;
}

export interface NotificationWatcher {
  requestPermission: () => Promise<void>;
  stop: () => void;
}

/**
 * One message reaches an open channel twice — its "new_message" on the channel's stream
 * and its "unread_update" on the user's own — in either order. The same channel, sender
 * and text within this time is one notification.
 */
export const REPEAT_WINDOW_MS = 10_000;

export const MISSION_WAITING_BODY = "L'agent attend votre réponse pour continuer";

interface UnreadNotification {
  senderId?: string;
  senderName?: string;
  content?: string;
}

function isMuted(app: AppStoreApi, channelId: string | undefined): boolean {
  if (!channelId) return false;
  return app.getState().channels.some((c) => c.id === channelId && c.notificationPreference === 'muted');
}

function visibleToOther(message: Message, userId: string): boolean {
  const visibleTo = message.metadata?.visible_to ?? message.metadata?.visibleTo;
  return typeof visibleTo === 'string' && visibleTo !== '' && visibleTo !== userId;
}

function missionStatus(channel: Channel): string | undefined {
  if (channel.channelType !== 'mission') return undefined;
  const mission = channel.metadata?.mission;
  const status = mission?.corvane_status ?? mission?.corvaneStatus;
  return typeof status === 'string' && status !== '' ? status : undefined;
}

export function startNotificationWatcher(options: NotificationWatcherOptions): NotificationWatcher {
  const { transport, app, now = Date.now } = options;
  let permitted = false;
  let stopped = false;
  let previousStatuses = new Map<string, string>();
  let baselineTaken = false;
  const recent = new Map<string, number>();

  const setPermitted = (value: boolean) => {
    permitted = value;
    options.onPermission(value ? 'granted' : 'denied');
  };

  options
    .determinePermission()
    .then((granted) => {
      if (stopped) return;
      console.log('[notifications] permission granted:', granted);
      setPermitted(granted);
    })
    .catch((error: unknown) => console.warn('[notifications] permission unknown:', error));

  const isRepeat = (channelId: string | undefined, text: UnreadNotification): boolean => {
    const at = now();
    for (const [key, shownAt] of recent) if (at - shownAt > REPEAT_WINDOW_MS) recent.delete(key);
    const key = JSON.stringify([channelId ?? '', text.senderId ?? '', text.content ?? '']);
    if (recent.has(key)) return true;
    recent.set(key, at);
    return false;
  };

  const show = ({ title, body }: NotificationText) => {
    try {
      options.show(title, body);
    } catch (error) {
      console.warn('[notifications] not shown:', error);
    }
  };

  const notifyMessage = (channelId: string | undefined, text: UnreadNotification) => {
    if (isRepeat(channelId, text)) return;
    show(messageNotification(text.senderName, text.content, options.currentUserId()));
  };

  const onEvent = (raw: unknown) => {
    if (!raw || typeof raw !== 'object') return;
    const event = raw as { type?: unknown; message?: Message; channelId?: string; muted?: boolean; notification?: UnreadNotification };
    console.log('[notifications] event received:', event.type, 'permission:', permitted);
    if (event.type !== 'new_message' && event.type !== 'unread_update') return;
    if (!permitted || !options.enabled()) return;
    const userId = options.currentUserId();

    if (event.type === 'new_message') {
      const message = event.message;
      if (!message || options.hasFocus()) return;
      if (userId && message.senderId === userId) return;
      if (message.messageType === 'system' || isMuted(app, message.channelId)) return;
      // Meant for one other member only (an agent's private answer, a form).
      if (visibleToOther(message, userId)) return;
      notifyMessage(message.channelId, message);
      return;
    }

    const notification = event.notification;
    if (!notification) return;
    if (userId && notification.senderId === userId) return;
    if (event.muted === true || isMuted(app, event.channelId)) return;
    notifyMessage(event.channelId, notification);
  };

  const onStore = (channels: Channel[]) => {
    const statuses = new Map<string, string>();
    const names = new Map<string, string>();
    for (const channel of channels) {
      const status = missionStatus(channel);
      if (status === undefined) continue;
      statuses.set(channel.id, status);
      names.set(channel.id, channel.name);
    }
    if (baselineTaken && permitted && options.enabled()) {
      for (const [id, status] of statuses) {
        if (status !== 'needs_input' || previousStatuses.get(id) === 'needs_input') continue;
        if (isMuted(app, id)) continue;
        show({ title: `Mission ${names.get(id) ?? ''}`, body: MISSION_WAITING_BODY });
      }
    }
    previousStatuses = statuses;
    if (statuses.size > 0 || channels.length > 0) baselineTaken = true;
  };

  transport.onMessage(onEvent);
  // Mission statuses live in the channel list: once the baseline is taken, other store
  // changes cannot move them.
  let seen: Channel[] | null = null;
  const unsubscribe = app.subscribe((state) => {
    if (baselineTaken && state.channels === seen) return;
    seen = state.channels;
    onStore(state.channels);
  });

  return {
    async requestPermission() {
      try {
        const answer = await options.askPermission();
        console.log('[notifications] permission after request:', answer);
        if (!stopped) setPermitted(answer === 'granted');
      } catch (error) {
        console.warn('[notifications] permission request failed:', error);
      }
    },
    stop() {
      stopped = true;
      transport.offMessage(onEvent);
      unsubscribe();
    },
  };
}
