// Whether native notifications may be shown, as the notification watcher last learnt it;
// the permission banner reads it. Starts afresh with each sign-in.
import { create } from 'zustand';
import { notification } from '../bridge';

export type PermissionState = 'unknown' | 'granted' | 'denied';

interface PermissionStore {
  permission: PermissionState;
  /** Asks the desktop for permission (the running watcher's operation). */
  requestPermission: () => Promise<void>;
}

const idle = async () => {};

export const useNotificationPermission = create<PermissionStore>()(() => ({
  permission: 'unknown',
  requestPermission: idle,
}));

export function resetNotificationPermission(): void {
  useNotificationPermission.setState({ permission: 'unknown', requestPermission: idle });
}

type WebPermission = 'default' | 'granted' | 'denied';

/** The webview's own answer, "default" when it has no notification interface. */
function webPermission(): WebPermission {
  return typeof Notification === 'undefined' ? 'default' : (Notification.permission as WebPermission);
}

/**
 * The webview's permission when it has settled one; otherwise the desktop's answer to
 * whether notifications are granted (a refusal counts as not granted).
 */
export async function determinePermission(): Promise<boolean> {
  const value = webPermission();
  if (value !== 'default') return value === 'granted';
  try {
    return (await notification.isPermissionGranted()) === true;
  } catch {
    return false;
  }
}

/** Asks through the webview's interface (the desktop's command where the webview has none). */
export async function askPermission(): Promise<string> {
  if (typeof Notification !== 'undefined' && typeof Notification.requestPermission === 'function') {
    return Notification.requestPermission();
  }
  return notification.requestPermission();
}

/**
 * Shows a native notification. The webview's notification goes to the desktop once the
 * webview holds the permission; before it has one (the desktop's service came up after the
 * page), the host's command shows it instead. Failures are logged and dropped.
 */
export function showNotification(title: string, body: string): void {
  try {
    if (webPermission() === 'granted') {
      new Notification(title, { body });
      return;
    }
  } catch (error) {
    console.warn('[notifications] webview notification failed:', error);
  }
  notification.notify({ title, body }).catch((error: unknown) => console.warn('[notifications] not shown:', error));
}
