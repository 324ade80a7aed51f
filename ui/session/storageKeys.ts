// Every key the UI layer keeps in the webview's local storage, in one place.

/** Keys of the secure settings store (vault copy + local-storage mirror). */
export const STORE_KEYS = {
  tokens: 'velnix_tokens',
  instanceUrl: 'velnix_instance_url',
  clientId: 'velnix_client_id',
  serverHistory: 'velnix_server_history',
} as const;

export type StoreKey = (typeof STORE_KEYS)[keyof typeof STORE_KEYS];

/** Prefix of the local-storage mirror of a store key. */
export const MIRROR_PREFIX = 'velnix:';

export function mirrorKey(key: StoreKey): string {
  return MIRROR_PREFIX + key;
}

/**
 * Store keys that never reach local storage: the token record lives in the vault only
 * (or in memory for the run when the vault is unavailable).
 */
export const VAULT_ONLY_KEYS: ReadonlySet<StoreKey> = new Set<StoreKey>([STORE_KEYS.tokens]);

/**
 * Local-storage mark of a vault-only value deleted while the vault could not take the
 * deletion (it was not opened in time for that run): "1" until the vault has dropped the
 * value, so that a sign-out sticks across restarts.
 */
export function deletionMarkKey(key: StoreKey): string {
  return `velnix_deleted:${key}`;
}

/** Plain local-storage keys (no vault copy), used directly by their views. */
export const LOCAL_KEYS = {
  notificationBannerDismissed: 'velnix:notification-banner-dismissed',
  desktopNotificationsEnabled: 'velnix_desktop_notifications_enabled',
  recentSearches: 'velnix_recent_searches',
  missionFlightPanelCollapsed: 'velnix.mission.flightPanelCollapsed',
} as const;

/** Draft of a channel, or of a thread reply when a parent message is given. */
export function draftKey(channelId: string, parentMessageId?: string): string {
  return parentMessageId ? `velnix_draft_${channelId}_${parentMessageId}` : `velnix_draft_${channelId}`;
}

export const DRAFT_PREFIX = 'velnix_draft_';

/** Collapsed state of a sidebar section. */
export function chatSectionKey(sectionKey: string): string {
  return `chat_section_${sectionKey}`;
}

/** Collapsed state of a mission group in the sidebar. */
export function missionGroupKey(groupKey: string): string {
  return `velnix_mission_ws_${groupKey}`;
}

/** Instance URL history: most recent first, at most this many entries. */
export const SERVER_HISTORY_LIMIT = 5;
