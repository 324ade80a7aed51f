import { useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLocation } from 'react-router';
import { NotificationBanner } from '../../desktop/NotificationBanner';
import { AgentsDialog } from '../../missions/agents';
import { NewChannelDialog, NewDirectDialog, NewProjectDialog, PlusMenu } from '../../navigation/create';
import { SearchDialog } from '../../navigation/search/SearchDialog';
import { SettingsDialog } from '../../navigation/settings/SettingsDialog';
import { StatusMenu } from '../../navigation/settings/StatusMenu';
import { NavigationRail } from '../../navigation/sidebar/NavigationRail';
import { Sidebar } from '../../navigation/sidebar/Sidebar';
import { TopBar } from '../../navigation/topbar/TopBar';
import { RealtimeContext } from '../../realtime/RealtimeProvider';
import { createPresenceOperations, type PresenceOperations } from '../../realtime/presenceOperations';
import { usePresenceStore } from '../../realtime/presenceStore';
import type { FrameProps } from '../../session/sessionServices';
import { useAppStore } from '../../state/appStore';
import { useNavigationHistory } from '../../state/navigationHistory';
import { channelIdFromPath, draftChannelIds } from './address';
import { ConnectionNotices } from './ConnectionNotices';
import { FrameRoutes } from './FrameRoutes';
import { useCommandK } from './useCommandK';
import { UserMenuSlot, useUserMenuToggle } from './userMenu';
import { useViewportHeight } from './useViewportHeight';
import { useWindowTitle } from './useWindowTitle';
import { useWindowIcon } from './windowIcon';
import { LiveRegion } from '../shared/liveAnnouncer';
import { useFocusKeeper } from './focusKeeper';
import { useRegionNavigation } from './regionNavigation';

type Overlay =
  | 'plusMenu'
  | 'userMenu'
  | 'newChannel'
  | 'newProject'
  | 'newDirect'
  | 'settings'
  | 'search'
  | 'agents';

type OpenFlags = Record<Overlay, boolean>;

const ALL_CLOSED: OpenFlags = {
  plusMenu: false,
  userMenu: false,
  newChannel: false,
  newProject: false,
  newDirect: false,
  settings: false,
  search: false,
  agents: false,
};

/** The frame's own handle on the presence channel, for the status menu. */
function useFramePresence(): PresenceOperations | null {
  const realtime = useContext(RealtimeContext);
  const [operations, setOperations] = useState<PresenceOperations | null>(null);
  useEffect(() => {
    if (!realtime) return undefined;
    const created = createPresenceOperations(realtime.transport, usePresenceStore);
    setOperations(created);
    return () => {
      created.stop();
      setOperations(null);
    };
  }, [realtime]);
  return operations;
}

/** Draws the frame's dialogs into its own "modal-portal" host, once that exists. */
function ModalHost({ host, children }: { host: HTMLElement | null; children: ReactNode }) {
  return host ? createPortal(children, host) : null;
}

/** Everything around the pages: rail, sidebar, top bar, content routes, menus and dialogs. */
export function FrameLayout({ currentUser, onSignOut, version }: FrameProps) {
  const { pathname } = useLocation();
  const currentChannelId = channelIdFromPath(pathname);
  const [activeSection, setActiveSection] = useState('home');
  const [open, setOpen] = useState<OpenFlags>(ALL_CLOSED);
  const [avatarOverride, setAvatarOverride] = useState<string | null>(null);
  const [modalHost, setModalHost] = useState<HTMLElement | null>(null);
  const height = useViewportHeight();
  const history = useNavigationHistory(pathname);
  const presence = useFramePresence();

  const channels = useAppStore((s) => s.channels);
  const unreadCounts = useAppStore((s) => s.unreadCounts);
  const drafts = useAppStore((s) => s.drafts);
  const draftIds = useMemo(() => draftChannelIds(drafts), [drafts]);

  useEffect(() => {
    useAppStore.getState().loadDraftsFromStorage();
  }, []);
  useWindowTitle(currentChannelId);
  useWindowIcon();
  useRegionNavigation();
  useFocusKeeper();

  const setFlag = useCallback((name: Overlay, value: boolean | ((was: boolean) => boolean)) => {
    setOpen((flags) => {
      const next = typeof value === 'function' ? value(flags[name]) : value;
      return flags[name] === next ? flags : { ...flags, [name]: next };
    });
  }, []);
  const opener = (name: Overlay) => () => setFlag(name, true);
  const closer = (name: Overlay) => () => setFlag(name, false);
  useCommandK(() => setFlag('search', (was) => !was));

  const setUserMenu = useCallback((value: boolean | ((was: boolean) => boolean)) => setFlag('userMenu', value), [setFlag]);
  const userMenu = useUserMenuToggle(setUserMenu);
  // The "+" button and the press outside the plus menu meet as for the user menu.
  const setPlusMenu = useCallback((value: boolean | ((was: boolean) => boolean)) => setFlag('plusMenu', value), [setFlag]);
  const plusMenu = useUserMenuToggle(setPlusMenu);

  // Stable, so that a creation answering after a redraw still closes its own dialog.
  const closeNewChannel = useCallback(() => setFlag('newChannel', false), [setFlag]);
  const closeNewProject = useCallback(() => setFlag('newProject', false), [setFlag]);
  const closeNewDirect = useCallback(() => setFlag('newDirect', false), [setFlag]);
  const closeAgents = useCallback(() => setFlag('agents', false), [setFlag]);

  const user = useMemo(
    () => (avatarOverride ? { ...currentUser, avatarUrl: avatarOverride } : currentUser),
    [currentUser, avatarOverride],
  );

  return (
    <div
      className="flex flex-col overflow-hidden bg-white text-gray-900"
      style={{ height: height ? `${height}px` : '100vh' }}
      data-testid="app-frame"
    >
      <NotificationBanner />
      <ConnectionNotices />
      <div className="flex min-h-0 flex-1">
        <NavigationRail
          activeSection={activeSection}
          setActiveSection={setActiveSection}
          onTogglePlusMenu={plusMenu.toggle}
          onOpenSettings={opener('settings')}
          onToggleUserMenu={userMenu.toggle}
          currentUser={user}
        />
        <Sidebar
          channels={channels}
          currentChannelId={currentChannelId}
          unreadCounts={unreadCounts}
          activeSection={activeSection}
          onNewChannel={opener('newChannel')}
          onNewProject={opener('newProject')}
          onNewDirect={opener('newDirect')}
          draftChannelIds={draftIds}
        />
        <div className="flex min-w-0 flex-1 flex-col">
          <TopBar onOpenSearch={opener('search')} onOpenAgents={opener('agents')} history={history} />
          <main className="min-h-0 flex-1" data-region="channel">
            <FrameRoutes currentUser={currentUser} />
          </main>
        </div>
      </div>
      {open.userMenu && (
        <UserMenuSlot onPressOutside={userMenu.closeByPress}>
          <StatusMenu currentUser={user} presence={presence} onSignOut={onSignOut} onClose={closer('userMenu')} version={version} />
        </UserMenuSlot>
      )}
      <ModalHost host={modalHost}>
        {open.plusMenu && (
          <PlusMenu
            onClose={plusMenu.closeByPress}
            onNewChannel={() => setOpen({ ...ALL_CLOSED, newChannel: true })}
            onNewProject={() => setOpen({ ...ALL_CLOSED, newProject: true })}
            onNewDirect={() => setOpen({ ...ALL_CLOSED, newDirect: true })}
          />
        )}
        {open.newChannel && <NewChannelDialog onClose={closeNewChannel} />}
        {open.newProject && <NewProjectDialog onClose={closeNewProject} />}
        {open.newDirect && <NewDirectDialog onClose={closeNewDirect} currentUserId={currentUser.id} />}
        {open.settings && (
          <SettingsDialog
            open
            onClose={closer('settings')}
            currentUser={user}
            onSignOut={onSignOut}
            onAvatarChanged={setAvatarOverride}
          />
        )}
        {open.search && <SearchDialog open onClose={closer('search')} />}
        {/* Kept mounted: a failed fetch on reopening shows the previous list. */}
        <AgentsDialog open={open.agents} onClose={closeAgents} />
      </ModalHost>
      <LiveRegion />
      <div id="modal-portal" ref={setModalHost} />
    </div>
  );
}
