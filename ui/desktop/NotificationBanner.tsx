// The strip at the top of the frame that asks for notification permission until granted
// or dismissed for good.
import { Bell, X } from 'lucide-react';
import { useState } from 'react';
import { LOCAL_KEYS } from '../session/storageKeys';
import { useNotificationPermission } from './notificationPermission';

function readDismissed(): boolean {
  try {
    return window.localStorage.getItem(LOCAL_KEYS.notificationBannerDismissed) === '1';
  } catch {
    return false;
  }
}

export function NotificationBanner() {
  const permission = useNotificationPermission((s) => s.permission);
  const requestPermission = useNotificationPermission((s) => s.requestPermission);
  const [dismissed, setDismissed] = useState(readDismissed);
  if (dismissed || permission === 'granted' || permission === 'unknown') return null;

  const dismiss = () => {
    try {
      window.localStorage.setItem(LOCAL_KEYS.notificationBannerDismissed, '1');
    } catch (error) {
      console.warn('[notifications] banner dismissal not stored:', error);
    }
    setDismissed(true);
  };

  return (
    // A named region: a screen reader lists it with the other parts of the window.
    <section
      aria-label="Notifications"
      className="flex w-full items-center gap-3 border-b border-indigo-200 bg-indigo-50 px-4 py-2 text-sm text-indigo-900"
      data-testid="notification-banner"
    >
      <Bell size={16} className="shrink-0 text-indigo-600" aria-hidden="true" />
      <span className="min-w-0 flex-1">Activez les notifications pour ne manquer aucun message</span>
      <button
        type="button"
        onClick={() => void requestPermission()}
        className="rounded-md bg-indigo-600 px-3 py-1 text-xs font-medium text-white hover:bg-indigo-700"
      >
        Activer
      </button>
      <button type="button" aria-label="Fermer" onClick={dismiss} className="rounded-md p-1 text-indigo-500 hover:bg-indigo-100">
        <X size={16} aria-hidden="true" />
      </button>
    </section>
  );
}
