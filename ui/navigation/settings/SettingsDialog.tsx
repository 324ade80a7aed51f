import { X } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import type { UserProfile } from '../../api/types';
import { useFocusScope } from '../../conversation/shared/useFocusScope';
import { useT } from '../../i18n';
import type { CurrentUser } from '../../session/currentUser';
import { readDesktopNotificationsEnabled, writeDesktopNotificationsEnabled } from './desktopNotifications';
import { PreferencesTab } from './PreferencesTab';
import { ProfileTab } from './ProfileTab';
import { useUserSettings } from './useUserSettings';

export interface SettingsProps {
  open: boolean;
  onClose: () => void;
  currentUser: CurrentUser;
  onSignOut: () => void;
  onAvatarChanged: (avatarUrl: string) => void;
}

type Tab = 'profile' | 'preferences';

/** The user's profile and notification preferences. */
export function SettingsDialog({ open, onClose, currentUser, onSignOut, onAvatarChanged }: SettingsProps) {
  const t = useT();
  const [tab, setTab] = useState<Tab>('profile');
  const [desktopNotifications, setDesktopNotifications] = useState(readDesktopNotificationsEnabled);
  const { settings, loading, saving, load, save } = useUserSettings();
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, open);

  useEffect(() => {
    if (tab === 'preferences') load();
  }, [tab, load]);

  useEffect(() => {
    if (!open) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open, onClose]);

  if (!open) return null;

  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };
  const changeDesktopNotifications = (enabled: boolean) => {
    writeDesktopNotificationsEnabled(enabled);
    setDesktopNotifications(enabled);
  };
  const onPhotoChanged = (profile: UserProfile) => onAvatarChanged(profile.avatarUrl ?? '');
  const signOut = () => {
    onClose();
    onSignOut();
  };
  const title = t('settings.title', 'Paramètres');

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      data-testid="settings-backdrop"
      onMouseDown={onBackdrop}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="w-full max-w-[32rem] overflow-hidden rounded-xl border border-white/10 bg-gray-900 text-gray-100 shadow-2xl"
      >
        <div className="flex items-center justify-between px-5 pt-4">
          <h2 className="flex items-baseline gap-2 text-base font-semibold">
            {title}
            {saving && <span className="text-xs font-normal text-gray-400">{t('common.settingsPage.saving')}</span>}
          </h2>
          <button
            type="button"
            aria-label="Fermer"
            onClick={onClose}
            className="rounded-md p-1 text-gray-400 transition hover:bg-white/10 hover:text-gray-200"
          >
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div role="tablist" className="mt-3 flex gap-4 border-b border-white/10 px-5">
          <TabButton active={tab === 'profile'} onSelect={() => setTab('profile')}>
            {t('settings.profile', 'Profil')}
          </TabButton>
          <TabButton active={tab === 'preferences'} onSelect={() => setTab('preferences')}>
            {t('settings.preferences', 'Préférences')}
          </TabButton>
        </div>
        <div className="max-h-[60vh] overflow-y-auto px-5 py-4">
          {/* Kept mounted: a running upload and its outcome survive a look at the other tab. */}
          <div hidden={tab !== 'profile'}>
            <ProfileTab currentUser={currentUser} onSignOut={signOut} onPhotoChanged={onPhotoChanged} />
          </div>
          {tab === 'preferences' && (
            <PreferencesTab
              settings={settings}
              loading={loading}
              onChange={save}
              desktopNotifications={desktopNotifications}
              onDesktopNotificationsChange={changeDesktopNotifications}
            />
          )}
        </div>
      </div>
    </div>
  );
}

function TabButton({ active, onSelect, children }: { active: boolean; onSelect: () => void; children: string }) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      onClick={onSelect}
      className={`-mb-px border-b-2 pb-2 text-sm font-medium transition ${
        active ? 'border-indigo-500 text-gray-100' : 'border-transparent text-gray-400 hover:text-gray-200'
      }`}
    >
      {children}
    </button>
  );
}
