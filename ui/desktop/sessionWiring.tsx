// Starts the desktop integration with each session and stops it with the session: the
// link handler, the notification watcher, the dock badge and the updater with its dialog.
import { hostWindow, processControl, shell, updater as hostUpdater } from '../bridge';
import { readDesktopNotificationsEnabled } from '../navigation/settings/desktopNotifications';
import { REALTIME_SERVICE } from '../realtime/sessionWiring';
import type { RealtimeTransport } from '../realtime/transport';
import { registerSessionService, registerSessionView, SESSION_PHASES } from '../session/sessionServices';
import { useSessionService } from '../session/SignedInShell';
import { useAppStore } from '../state/appStore';
import { startDockBadge } from './dockBadge';
import { startLinkHandler } from './linkHandler';
import {
  askPermission,
  determinePermission,
  resetNotificationPermission,
  showNotification,
  useNotificationPermission,
} from './notificationPermission';
import { startNotificationWatcher } from './notificationWatcher';
import { UpdateDialog } from './UpdateDialog';
import { createUpdater, startUpdateChecks, type OfferedRelease, type Updater } from './updaterState';

export const DESKTOP_SERVICE = 'desktop';

function createSessionUpdater(): Updater {
  return createUpdater(
    {
      check: () => hostUpdater.check() as Promise<OfferedRelease | null>,
      downloadAndInstall: (onEvent) => hostUpdater.downloadAndInstall(onEvent),
      restart: () => processControl.restart(),
      open: (address) => shell.open(address),
    },
    navigator.userAgent,
  );
}

function SessionUpdateDialog() {
  const updater = useSessionService<Updater>(DESKTOP_SERVICE);
  return updater ? <UpdateDialog updater={updater} /> : null;
}

/** Registers the desktop integration once; answers the removal (tests). */
export function installDesktopSession(): () => void {
  const removals = [
    registerSessionService({
      name: DESKTOP_SERVICE,
      phase: SESSION_PHASES.desktop,
      start: ({ baseUrl, getCurrentUser, serviceValue }) => {
        const stopLinks = startLinkHandler(baseUrl);
        resetNotificationPermission();
        const transport = serviceValue<RealtimeTransport>(REALTIME_SERVICE);
        const watcher = transport
          ? startNotificationWatcher({
              transport,
              currentUserId: () => getCurrentUser().id,
              app: useAppStore,
              enabled: readDesktopNotificationsEnabled,
              hasFocus: () => document.hasFocus(),
              determinePermission,
              askPermission,
              show: showNotification,
              onPermission: (permission) => useNotificationPermission.setState({ permission }),
            })
          : null;
        if (watcher) useNotificationPermission.setState({ requestPermission: watcher.requestPermission });
        const stopBadge = startDockBadge(useAppStore, (count) => hostWindow.setBadgeCount(count));
        const updater = createSessionUpdater();
        const stopChecks = startUpdateChecks(updater);
        return {
          value: updater,
          stop: () => {
            stopLinks();
            watcher?.stop();
            resetNotificationPermission();
            stopChecks();
            stopBadge();
          },
        };
      },
    }),
    registerSessionView({ name: 'update-dialog', order: 50, Component: SessionUpdateDialog }),
  ];
  return () => {
    for (const remove of removals) remove();
  };
}
