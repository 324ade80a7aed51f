import {
  Bell,
  BellOff,
  EllipsisVertical,
  Hash,
  Info,
  Lock,
  LogOut,
  MessageSquare,
  Pin,
  Search,
  Settings,
  Star,
  Users,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Channel, NotificationPreference } from '../../api/types';
import { useT } from '../../i18n';
import { useFocusScope } from '../shared/useFocusScope';

export type SidePanel = 'members' | 'pins' | null;

export interface ChannelHeaderProps {
  channel: Pick<Channel, 'name' | 'topic' | 'channelType' | 'notificationPreference' | 'isFavorite'>;
  memberCount?: number | null;
  sidePanel: SidePanel;
  onSidePanelChange: (panel: SidePanel) => void;
  onSetNotificationPreference: (preference: NotificationPreference) => Promise<boolean>;
  onToggleFavorite?: () => Promise<boolean>;
  onLeave: () => void;
  onOpenDetails: () => void;
  onSearch?: () => void;
}

function ChannelTypeIcon({ type }: { type: string }) {
  const className = 'h-5 w-5 shrink-0 text-gray-500';
  if (type === 'private') return <Lock className={className} aria-hidden="true" />;
  if (type === 'direct') return <MessageSquare className={className} aria-hidden="true" />;
  return <Hash className={className} aria-hidden="true" />;
}

function HeaderButton({
  label,
  highlighted = false,
  onClick,
  children,
  buttonRef,
  spokenLabel,
}: {
  label: string;
  /** What a screen reader says when it differs from the tooltip (it must hold the visible text). */
  spokenLabel?: string;
  highlighted?: boolean;
  onClick: () => void;
  children: ReactNode;
  buttonRef?: React.Ref<HTMLButtonElement>;
}) {
  return (
    <button
      ref={buttonRef}
      type="button"
      title={label}
      aria-label={spokenLabel ?? label}
      aria-pressed={highlighted}
      onClick={onClick}
      className={`flex h-8 items-center gap-1 rounded-md px-2 text-sm transition ${
        highlighted ? 'bg-gray-100 text-gray-900' : 'text-gray-500 hover:bg-gray-50 hover:text-gray-800'
      }`}
    >
      {children}
    </button>
  );
}

function MenuEntry({ icon, label, danger = false, onClick }: { icon: ReactNode; label: string; danger?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onClick}
      className={`flex w-full items-center gap-2 px-3 py-2 text-left text-sm transition hover:bg-gray-50 ${
        danger ? 'text-red-600' : 'text-gray-700'
      }`}
    >
      {icon}
      {label}
    </button>
  );
}

/** The bar on top of the channel page; every change goes through the page's operations. */
export function ChannelHeader({
  channel,
  memberCount,
  sidePanel,
  onSidePanelChange,
  onSetNotificationPreference,
  onToggleFavorite,
  onLeave,
  onOpenDetails,
  onSearch,
}: ChannelHeaderProps) {
  const t = useT();
  const [muted, setMuted] = useState(channel.notificationPreference === 'muted');
  const [favorite, setFavorite] = useState(Boolean(channel.isFavorite));
  const [menuOpen, setMenuOpen] = useState(false);
  const moreRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  useFocusScope(menuRef, menuOpen, { menu: true, onEscape: () => setMenuOpen(false) });

  // Follow the channel when its own fields change (stream events, other windows).
  useEffect(() => setMuted(channel.notificationPreference === 'muted'), [channel.notificationPreference]);
  useEffect(() => setFavorite(Boolean(channel.isFavorite)), [channel.isFavorite]);

  useEffect(() => {
    if (!menuOpen) return undefined;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (moreRef.current?.contains(target) || menuRef.current?.contains(target)) return;
      setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  const toggleMute = () => {
    const was = muted;
    setMuted(!was);
    void onSetNotificationPreference(was ? 'all_messages' : 'muted').then((ok) => {
      if (!ok) setMuted(was);
    });
  };

  const toggleFavorite = () => {
    if (!onToggleFavorite) return;
    const was = favorite;
    setFavorite(!was);
    void onToggleFavorite().then((ok) => {
      if (!ok) setFavorite(was);
    });
  };

  const togglePanel = (panel: Exclude<SidePanel, null>) => onSidePanelChange(sidePanel === panel ? null : panel);
  const fromMenu = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  const muteLabel = muted ? t('common.unmuteChannel') : t('common.muteChannel');

  return (
    <header className="flex h-14 shrink-0 items-center gap-3 border-b border-gray-200 bg-white px-4">
      <div className="flex min-w-0 items-center gap-2">
        <ChannelTypeIcon type={channel.channelType} />
        <h2 className="truncate text-lg font-bold text-gray-900">{channel.name}</h2>
      </div>
      {channel.topic && (
        <>
          <div className="h-5 w-px shrink-0 bg-gray-200" data-testid="topic-separator" />
          <p className="min-w-0 truncate text-sm text-gray-500">{channel.topic}</p>
        </>
      )}
      <div className="flex-1" />
      <div className="relative flex shrink-0 items-center gap-1">
        <HeaderButton
          label={t('common.members')}
          spokenLabel={memberCount != null ? `${t('common.members')} ${memberCount}` : undefined}
          highlighted={sidePanel === 'members'}
          onClick={() => togglePanel('members')}
        >
          <Users className="h-4 w-4" aria-hidden="true" />
          {memberCount != null && <span className="text-xs">{memberCount}</span>}
        </HeaderButton>
        <HeaderButton label={t('common.pins')} highlighted={sidePanel === 'pins'} onClick={() => togglePanel('pins')}>
          <Pin className="h-4 w-4" aria-hidden="true" />
        </HeaderButton>
        <HeaderButton label={t('common.channelSettings')} onClick={onOpenDetails}>
          <Settings className="h-4 w-4" aria-hidden="true" />
        </HeaderButton>
        {onToggleFavorite && (
          <HeaderButton label={favorite ? t('common.removeFromFavorites') : t('common.addToFavorites')} onClick={toggleFavorite}>
            <Star
              className={`h-4 w-4 ${favorite ? 'fill-yellow-400 text-yellow-400' : ''}`}
              aria-hidden="true"
              data-filled={favorite || undefined}
            />
          </HeaderButton>
        )}
        <HeaderButton label={muteLabel} onClick={toggleMute}>
          {muted ? (
            <BellOff className="h-4 w-4 text-gray-300" aria-hidden="true" data-icon="bell-off" />
          ) : (
            <Bell className="h-4 w-4" aria-hidden="true" data-icon="bell" />
          )}
        </HeaderButton>
        <HeaderButton label={t('common.more')} highlighted={menuOpen} buttonRef={moreRef} onClick={() => setMenuOpen((o) => !o)}>
          <EllipsisVertical className="h-4 w-4" aria-hidden="true" />
        </HeaderButton>
        {menuOpen && (
          <div
            ref={menuRef}
            role="menu"
            aria-label={t('common.more')}
            className="absolute right-0 top-full z-30 mt-1 w-56 overflow-hidden rounded-lg border border-gray-200 bg-white py-1 shadow-lg"
          >
            <MenuEntry icon={<Info className="h-4 w-4" aria-hidden="true" />} label={t('common.channelDetails')} onClick={fromMenu(onOpenDetails)} />
            {onSearch && (
              <MenuEntry
                icon={<Search className="h-4 w-4" aria-hidden="true" />}
                label={t('common.searchInConversation')}
                onClick={fromMenu(onSearch)}
              />
            )}
            <MenuEntry
              icon={muted ? <Bell className="h-4 w-4" aria-hidden="true" /> : <BellOff className="h-4 w-4" aria-hidden="true" />}
              label={muteLabel}
              onClick={fromMenu(toggleMute)}
            />
            {channel.channelType !== 'direct' && (
              <>
                <div className="my-1 h-px bg-gray-100" role="separator" />
                <MenuEntry
                  icon={<LogOut className="h-4 w-4" aria-hidden="true" />}
                  label={t('common.leaveChannel')}
                  danger
                  onClick={fromMenu(onLeave)}
                />
              </>
            )}
          </div>
        )}
      </div>
    </header>
  );
}
