import { Bot, EyeOff, FolderKanban, Hash, MessageSquare, Plus, Search, Star, Tag } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useApi } from '../../api/context';
import type { Channel, Id } from '../../api/types';
import { useT } from '../../i18n';
import { ActivityFeed } from '../activity/ActivityFeed';
import { markDrawn } from '../../session/startupMarks';
import { useAppStore } from '../../state/appStore';
import { ChannelContextMenu } from './ChannelContextMenu';
import { ChannelRow } from './ChannelRow';
import { Logo } from './Logo';
import { changeHidden, changeSection, toggleFavorite } from './membershipChanges';
import { MissionGroups, type RowContext } from './MissionGroups';
import { QuickLinks } from './QuickLinks';
import { RightNowPanel } from './RightNowPanel';
import { SidebarSection } from './SidebarSection';
import { deriveSidebarLists, rightNowEntries, type SidebarLists } from './sidebarLists';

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

interface OpenMenu {
  channel: Channel;
  x: number;
  y: number;
}

function Rows({ channels, rows, withDrafts = true }: { channels: Channel[]; rows: RowContext; withDrafts?: boolean }) {
  return (
    <>
      {channels.map((c) => (
        <ChannelRow
          key={c.id}
          channel={c}
          isCurrent={c.id === rows.currentChannelId}
          unreadCount={rows.unreadCounts[c.id] ?? 0}
          hasDraft={withDrafts && rows.draftIds.has(c.id)}
          onContextMenu={rows.onContextMenu}
        />
      ))}
    </>
  );
}

function totalOf(counts: Record<Id, number>): number {
  let total = 0;
  for (const n of Object.values(counts)) total += n;
  return total;
}

interface HomeProps {
  lists: SidebarLists;
  rows: RowContext;
  unreadCounts: Record<Id, number>;
  draftCount: number;
  onNewChannel: () => void;
  onNewProject: () => void;
  onNewDirect: () => void;
}

function HomeSections({ lists, rows, unreadCounts, draftCount, onNewChannel, onNewProject, onNewDirect }: HomeProps) {
  const t = useT();
  const navigate = useNavigate();
  const mentionCounts = useAppStore((s) => s.mentionCounts);
  const waitingText = t('common.nowMissionWaiting');
  const entries = useMemo(
    () => rightNowEntries(lists.visible, mentionCounts, waitingText),
    [lists.visible, mentionCounts, waitingText],
  );
  return (
    <>
      <RightNowPanel heading={t('common.nowSection')} entries={entries} />
      <QuickLinks totalUnread={totalOf(unreadCounts)} draftCount={draftCount} onOpenDirectory={onNewDirect} />
      <SidebarSection
        sectionKey="favorites"
        icon={Star}
        title={t('common.favorites')}
        defaultCollapsed={lists.favorites.length === 0}
      >
        {lists.favorites.length > 0 ? (
          <Rows channels={lists.favorites} rows={rows} />
        ) : (
          <p className="px-2 py-1 text-xs text-gray-400">{t('common.noFavorites')}</p>
        )}
      </SidebarSection>
      {lists.customSections.map((section) => (
        <SidebarSection key={section.name} sectionKey={`custom:${section.name}`} icon={Tag} title={section.name}>
          <Rows channels={section.channels} rows={rows} />
        </SidebarSection>
      ))}
      <SidebarSection
        sectionKey="channels"
        icon={Hash}
        title={t('common.channels')}
        menuItems={[
          { icon: Search, label: t('common.browseChannelsAction'), action: () => navigate('/browse') },
          { icon: Plus, label: t('common.createChannel'), action: onNewChannel },
        ]}
      >
        <Rows channels={lists.regular} rows={rows} />
      </SidebarSection>
      {lists.projects.length > 0 && (
        <SidebarSection
          sectionKey="projects"
          icon={FolderKanban}
          title={t('common.projects')}
          menuItems={[{ icon: Plus, label: t('common.createProject'), action: onNewProject }]}
        >
          <Rows channels={lists.projects} rows={rows} />
        </SidebarSection>
      )}
      {lists.missions.length > 0 && (
        <SidebarSection sectionKey="missions" icon={Bot} title="Missions">
          <MissionGroups missions={lists.missions} rows={rows} />
        </SidebarSection>
      )}
      <SidebarSection
        sectionKey="dms"
        icon={MessageSquare}
        title={t('common.directMessages')}
        menuItems={[{ icon: Plus, label: t('common.newMessage'), action: onNewDirect }]}
      >
        <Rows channels={lists.directs} rows={rows} />
      </SidebarSection>
      {lists.hidden.length > 0 && (
        <SidebarSection
          sectionKey="hidden"
          icon={EyeOff}
          title={`${t('common.hiddenSection')} (${lists.hidden.length})`}
          defaultCollapsed
        >
          <Rows channels={lists.hidden} rows={rows} />
        </SidebarSection>
      )}
    </>
  );
}

function DirectsSection({ lists, rows, onNewDirect }: { lists: SidebarLists; rows: RowContext; onNewDirect: () => void }) {
  const t = useT();
  const title = t('common.directMessages');
  return (
    <>
      <div className="flex items-center justify-between px-1 pb-1 pt-3">
        <h2 className="text-xs font-semibold uppercase tracking-wider text-gray-400">{title}</h2>
        <button
          type="button"
          aria-label={t('common.newMessage')}
          title={t('common.newMessage')}
          onClick={onNewDirect}
          className="rounded p-1 text-gray-400 hover:bg-white/10 hover:text-white"
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="space-y-px">
        <Rows channels={lists.directs} rows={rows} withDrafts={false} />
      </div>
    </>
  );
}

/** The channel list next to the rail: every conversation of the store, grouped into sections. */
export function Sidebar({
  channels,
  currentChannelId,
  unreadCounts,
  activeSection,
  onNewChannel,
  onNewProject,
  onNewDirect,
  draftChannelIds,
}: SidebarProps) {
  const t = useT();
  const api = useApi();
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const lists = useMemo(() => deriveSidebarLists(channels), [channels]);
  const draftIds = useMemo(() => new Set(draftChannelIds), [draftChannelIds]);
  const openMenu = useCallback((channel: Channel, x: number, y: number) => setMenu({ channel, x, y }), []);
  const closeMenu = useCallback(() => setMenu(null), []);
  const rows: RowContext = { currentChannelId, unreadCounts, draftIds, onContextMenu: openMenu };
  // The open menu follows the stored copy, so a change made from it shows at once.
  const menuChannel = menu ? (channels.find((c) => c.id === menu.channel.id) ?? menu.channel) : null;
  const listed = channels.length > 0;
  useEffect(() => {
    if (listed) markDrawn('channel-list');
  }, [listed]);

  let body: ReactNode;
  switch (activeSection) {
    case 'home':
      body = (
        <HomeSections
          lists={lists}
          rows={rows}
          unreadCounts={unreadCounts}
          draftCount={draftChannelIds.length}
          onNewChannel={onNewChannel}
          onNewProject={onNewProject}
          onNewDirect={onNewDirect}
        />
      );
      break;
    case 'dms':
      body = <DirectsSection lists={lists} rows={rows} onNewDirect={onNewDirect} />;
      break;
    case 'activity':
      body = <ActivityFeed />;
      break;
    case 'files':
      body = <p className="mt-8 text-center text-sm text-gray-400">{t('common.files')}</p>;
      break;
    default:
      body = null;
  }

  return (
    <aside
      className="flex w-64 shrink-0 flex-col border-r border-black/20 bg-gray-900 text-gray-300"
      data-testid="sidebar"
      data-region="sidebar"
      aria-label="Conversations"
    >
      <div data-drag-region className="flex h-12 shrink-0 items-center gap-2 px-4 pt-1">
        <Logo />
        <h1 className="text-[15px] font-bold tracking-tight text-white">{t('nav.title')}</h1>
      </div>
      <nav className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">{body}</nav>
      {menu && menuChannel && (
        <ChannelContextMenu
          key={`${menu.channel.id}:${menu.x}:${menu.y}`}
          channel={menuChannel}
          x={menu.x}
          y={menu.y}
          sectionNames={lists.customSections.map((s) => s.name)}
          onClose={closeMenu}
          onToggleFavorite={(c) => void toggleFavorite(api.channels, c.id)}
          onSetSection={(c, name) => void changeSection(api.channels, c.id, name)}
          onSetHidden={(c, hidden) => void changeHidden(api.channels, c.id, hidden)}
        />
      )}
    </aside>
  );
}
