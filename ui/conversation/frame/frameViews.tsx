// Views that other areas of the application place into the frame. Each registers its
// component here; until one is registered its area stays empty.
import type { ComponentType, ReactNode } from 'react';
import type { Channel, Id } from '../../api/types';
import type { PresenceOperations } from '../../realtime/presenceOperations';
import type { CurrentUser } from '../../session/currentUser';

export interface NavigationRailProps {
  activeSection: string;
  setActiveSection: (section: string) => void;
  onTogglePlusMenu: () => void;
  onOpenSettings: () => void;
  onToggleUserMenu: () => void;
  currentUser: CurrentUser;
}

export interface SidebarProps {
  channels: Channel[];
  currentChannelId: Id | null;
  unreadCounts: Record<Id, number>;
  activeSection: string;
  onNewChannel: () => void;
  onNewProject: () => void;
  onNewDirect: () => void;
  draftChannelIds: Id[];
}

export interface UserMenuProps {
  currentUser: CurrentUser;
  presence: Omit<PresenceOperations, 'stop'> | null;
  onSignOut: () => void;
  onClose: () => void;
  version: string;
}

export interface PlusMenuProps {
  onClose: () => void;
  onNewChannel: () => void;
  onNewProject: () => void;
  onNewDirect: () => void;
}

export interface DialogProps {
  open: boolean;
  onClose: () => void;
}

export interface NewDirectDialogProps extends DialogProps {
  currentUserId: Id;
}

export interface SettingsProps extends DialogProps {
  currentUser: CurrentUser;
  onSignOut: () => void;
  onAvatarChanged: (avatarUrl: string) => void;
}

export interface FrameViews {
  Banner: ComponentType;
  NavigationRail: ComponentType<NavigationRailProps>;
  Sidebar: ComponentType<SidebarProps>;
  UserMenu: ComponentType<UserMenuProps>;
  PlusMenu: ComponentType<PlusMenuProps>;
  NewChannelDialog: ComponentType<DialogProps>;
  NewProjectDialog: ComponentType<DialogProps>;
  NewDirectDialog: ComponentType<NewDirectDialogProps>;
  Settings: ComponentType<SettingsProps>;
  AgentsDialog: ComponentType<DialogProps>;
}

const registered: Partial<FrameViews> = {};

/** Places a view into the frame (replacing an earlier one); answers its removal. */
export function registerFrameView<K extends keyof FrameViews>(name: K, component: FrameViews[K]): () => void {
  registered[name] = component;
  return () => {
    if (registered[name] === component) delete registered[name];
  };
}

export function frameView<K extends keyof FrameViews>(name: K): FrameViews[K] | undefined {
  return registered[name];
}

/** Draws a registered view, or nothing while none is registered. */
export function renderFrameView<K extends keyof FrameViews>(
  name: K,
  props: FrameViews[K] extends ComponentType<infer P> ? P : never,
): ReactNode {
  const View = registered[name] as ComponentType<Record<string, unknown>> | undefined;
  return View ? <View {...(props as Record<string, unknown>)} /> : null;
}
