import { Bell, FolderOpen, House, MessageCircle, Plus, Settings, type LucideIcon } from 'lucide-react';
import { Avatar } from '../../conversation/shared';
import { useT } from '../../i18n';
import type { CurrentUser } from '../../session/currentUser';

export interface NavigationRailProps {
  activeSection: string;
  setActiveSection: (section: string) => void;
  onTogglePlusMenu: () => void;
  onOpenSettings: () => void;
  onToggleUserMenu: () => void;
  currentUser: CurrentUser;
}

export const RAIL_SECTIONS: readonly { id: string; icon: LucideIcon; labelKey: string }[] = [
  { id: 'home', icon: House, labelKey: 'common.home' },
  { id: 'dms', icon: MessageCircle, labelKey: 'common.directMessages' },
  { id: 'activity', icon: Bell, labelKey: 'common.activity' },
  { id: 'files', icon: FolderOpen, labelKey: 'common.files' },
];

function Separator() {
  return <div className="my-2 h-px w-8 bg-white/10" />;
}

/** The narrow column of workspace sections and the create, settings and user buttons. */
export function NavigationRail({
  activeSection,
  setActiveSection,
  onTogglePlusMenu,
  onOpenSettings,
  onToggleUserMenu,
  currentUser,
}: NavigationRailProps) {
  const t = useT();
  return (
    <nav
      aria-label="Espaces de travail"
      className="flex w-16 shrink-0 flex-col items-center bg-gray-950 pb-3 text-gray-400"
      data-testid="navigation-rail"
    >
      <div data-drag-region className="h-8 w-full shrink-0" />
      <div className="flex w-full flex-col items-center gap-1 px-1.5">
        {RAIL_SECTIONS.map(({ id, icon: Icon, labelKey }) => {
          const label = t(labelKey);
          const active = id === activeSection;
          return (
            <button
              key={id}
              type="button"
              title={label}
              aria-pressed={active}
              onClick={() => setActiveSection(id)}
              className={`flex w-full flex-col items-center gap-0.5 rounded-lg px-0.5 py-1.5 transition-colors ${
                active ? 'bg-indigo-600/20 text-indigo-300' : 'hover:bg-white/5 hover:text-gray-200'
              }`}
            >
              <Icon size={20} aria-hidden="true" strokeWidth={active ? 2.25 : 1.75} />
              <span className="w-full truncate text-center text-[10px] font-medium leading-tight">{label}</span>
            </button>
          );
        })}
      </div>
      <div className="flex-1" />
      <button
        type="button"
        title={t('common.create')}
        aria-label={t('common.create')}
        onClick={onTogglePlusMenu}
        className="flex h-9 w-9 items-center justify-center rounded-full bg-white/10 text-gray-200 transition-colors hover:bg-indigo-600 hover:text-white"
      >
        <Plus size={18} aria-hidden="true" />
      </button>
      <Separator />
      <button
        type="button"
        title={t('common.settings')}
        aria-label={t('common.settings')}
        onClick={onOpenSettings}
        className="flex h-9 w-9 items-center justify-center rounded-lg transition-colors hover:bg-white/5 hover:text-gray-200"
      >
        <Settings size={19} aria-hidden="true" />
      </button>
      <Separator />
      <button
        type="button"
        title={currentUser.displayName}
        aria-haspopup="dialog"
        onClick={onToggleUserMenu}
        className="relative rounded-lg"
      >
        <Avatar
          name={currentUser.displayName}
          actorId={currentUser.id}
          avatarUrl={currentUser.avatarUrl}
          actorType={currentUser.actorType}
          avatarColor={currentUser.avatarColor}
          size={34}
        />
        <span className="absolute -bottom-0.5 -right-0.5 h-3 w-3 rounded-full bg-green-500 ring-2 ring-gray-950" />
      </button>
    </nav>
  );
}
