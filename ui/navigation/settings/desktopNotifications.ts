// The desktop-notifications switch lives on this machine only, never on the server.
import { LOCAL_KEYS } from '../../session/storageKeys';

/** Enabled unless the stored value is exactly "false"; unreadable storage counts as enabled. */
export function readDesktopNotificationsEnabled(): boolean {
  try {
    return window.localStorage.getItem(LOCAL_KEYS.desktopNotificationsEnabled) !== 'false';
  } catch (error) {
    console.warn('[notifications] preference unreadable', error);
    return true;
  }
}

export function writeDesktopNotificationsEnabled(enabled: boolean): void {
  try {
    window.localStorage.setItem(LOCAL_KEYS.desktopNotificationsEnabled, enabled ? 'true' : 'false');
  } catch (error) {
    console.warn('[notifications] preference not stored', error);
  }
}
