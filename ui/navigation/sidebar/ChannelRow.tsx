import { Bot, FolderKanban, Hash, Lock } from 'lucide-react';
import { memo, useContext, type KeyboardEvent, type MouseEvent } from 'react';
import { UNSAFE_NavigationContext } from 'react-router';
import type { Channel } from '../../api/types';
import { Avatar, PresenceDot } from '../../conversation/shared';
import { useT } from '../../i18n';
import { usePresenceStore } from '../../realtime/presenceStore';
import { useAppStore } from '../../state/appStore';
import { MentionPill, MissionStatusDot, UnreadBadge } from './marks';
import { isEmphasised, isMuted, missionDotStatus } from './sidebarLists';

export type OpenChannelMenu = (channel: Channel, x: number, y: number) => void;

export interface ChannelRowProps {
  channel: Channel;
  isCurrent: boolean;
  unreadCount: number;
  hasDraft: boolean;
  onContextMenu: OpenChannelMenu;
}

function DirectAvatar({ channel }: { channel: Channel }) {
  const otherId = channel.otherMemberId;
  const otherType = channel.otherMemberType;
  const status = usePresenceStore((s) => (otherId ? s.getBadgeStatus(otherId, otherType) : 'offline'));
  return (
    <span className="relative inline-flex shrink-0">
      {/* Left out of the row's spoken name, which already holds the person's name. */}
      <span aria-hidden="true" className="inline-flex">
        <Avatar
          name={channel.name}
          actorId={otherId}
          avatarUrl={channel.otherMemberAvatarUrl}
          actorType={channel.otherMemberActorType}
          avatarColor={channel.otherMemberAvatarColor}
          isAgent={Boolean(otherType) && otherType !== 'User'}
          size={20}
        />
      </span>
      <PresenceDot status={status} className="absolute -bottom-1 -right-1" />
    </span>
  );
}

function ChannelIcon({ channelType }: { channelType: string }) {
  const props = { size: 15, 'aria-hidden': true, className: 'shrink-0' } as const;
  switch (channelType) {
    case 'private':
      return <Lock {...props} />;
    case 'project':
      return <FolderKanban {...props} className="shrink-0 text-amber-400" />;
    case 'mission':
      return <Bot {...props} className="shrink-0 text-indigo-400" />;
    default:
      return <Hash {...props} />;
  }
}

/** A plain click: the others (new window, download…) are left to the engine. */
function isPlainClick(event: MouseEvent): boolean {
  return event.button === 0 && !event.defaultPrevented && !event.metaKey && !event.altKey && !event.ctrlKey && !event.shiftKey;
}

/**
 * One conversation of the sidebar. It navigates through the router's history object
 * instead of a router link: a link follows the address and would draw every row of the
 * sidebar again on each channel change, where only the two rows whose `isCurrent`
 * changes need it.
 */
export const ChannelRow = memo(function ChannelRow({ channel, isCurrent, unreadCount, hasDraft, onContextMenu }: ChannelRowProps) {
  const t = useT();
  const { navigator } = useContext(UNSAFE_NavigationContext);
  const to = `/channels/${channel.id}`;
  const mentions = useAppStore((s) => s.mentionCounts[channel.id] ?? 0);
  const muted = isMuted(channel);
  const emphasised = isEmphasised(channel, unreadCount, mentions);
  const isDirect = channel.channelType === 'direct';

  let tone = 'text-gray-400 hover:bg-white/5 hover:text-gray-200';
  if (isCurrent) tone = 'bg-indigo-600 text-white shadow-sm';
  else if (emphasised) tone = 'text-white hover:bg-white/5';

  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    onContextMenu(channel, event.clientX, event.clientY);
  };

  // The keyboard opens the same menu with the menu key or Shift+F10, under the row.
  const openMenuFromKeys = (event: KeyboardEvent<HTMLAnchorElement>) => {
    if (event.key !== 'ContextMenu' && !(event.shiftKey && event.key === 'F10')) return;
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    onContextMenu(channel, box.left + 16, box.bottom);
  };

  const open = (event: MouseEvent) => {
    if (!isPlainClick(event)) return;
    event.preventDefault();
    if (!isCurrent) navigator.push(to);
  };

  return (
    <a
      href={navigator.createHref({ pathname: to })}
      onClick={open}
      onContextMenu={openMenu}
      onKeyDown={openMenuFromKeys}
      data-emphasised={emphasised || undefined}
      aria-current={isCurrent ? 'page' : undefined}
      className={`group flex items-center gap-2 rounded-md px-2 py-1 text-sm transition-colors ${tone}`}
    >
      {isDirect ? <DirectAvatar channel={channel} /> : <ChannelIcon channelType={channel.channelType} />}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className={`truncate ${emphasised ? 'font-semibold' : ''}`}>{channel.name}</span>
        {isDirect && channel.lastMessagePreview && (
          <span className={`truncate text-xs ${isCurrent ? 'text-indigo-100' : 'text-gray-400'}`}>
            {channel.lastMessagePreview}
          </span>
        )}
      </span>
      {channel.channelType === 'mission' && <MissionStatusDot status={missionDotStatus(channel)} />}
      {hasDraft && !emphasised && (
        <span className={`shrink-0 text-[11px] italic ${isCurrent ? 'text-indigo-100' : 'text-gray-400'}`}>{t('common.draft')}</span>
      )}
      <MentionPill count={mentions} />
      {!muted && <UnreadBadge count={unreadCount} />}
    </a>
  );
});
