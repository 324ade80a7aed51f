import { AtSign, BellRing, Clock, Eye, Mail, Moon, Timer } from 'lucide-react';
import type { UserSettings } from '../../api/types';
import { useT } from '../../i18n';
import { Switch, SettingRow, SettingsBox } from './controls';

/** Digest intervals in minutes, with their label keys, in the order offered. */
export const DIGEST_INTERVALS: ReadonlyArray<{ minutes: number; key: string }> = [
  { minutes: 15, key: 'common.settingsPage.every15min' },
  { minutes: 30, key: 'common.settingsPage.every30min' },
  { minutes: 60, key: 'common.settingsPage.every1h' },
  { minutes: 240, key: 'common.settingsPage.every4h' },
];

export const DEFAULT_DND_START = '22:00';
export const DEFAULT_DND_END = '08:00';

const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

export interface PreferencesTabProps {
  settings: UserSettings | null;
  loading: boolean;
  onChange: (changes: Partial<UserSettings>) => void;
  desktopNotifications: boolean;
  onDesktopNotificationsChange: (enabled: boolean) => void;
}

/** Server-side notification preferences plus this machine's desktop-notifications switch. */
export function PreferencesTab({
  settings,
  loading,
  onChange,
  desktopNotifications,
  onDesktopNotificationsChange,
}: PreferencesTabProps) {
  const t = useT();
  if (loading) {
    return (
      <div className="animate-pulse py-6 text-center text-gray-400" data-testid="settings-loading">
        ...
      </div>
    );
  }
  if (!settings) return null;

  const label = (key: string) => t(`common.settingsPage.${key}`);
  const start = settings.dndStart || DEFAULT_DND_START;
  const end = settings.dndEnd || DEFAULT_DND_END;
  // A cleared or half-typed time field is not sent.
  const onTime = (field: 'dndStart' | 'dndEnd') => (value: string) => {
    if (TIME.test(value)) onChange({ [field]: value });
  };

  return (
    <div className="space-y-4">
      <SettingsBox title={label('emailDigestSection')}>
        <SettingRow
          icon={<Mail size={16} />}
          title={label('emailDigest')}
          description={label('emailDigestDesc')}
          control={
            <Switch
              label={label('emailDigest')}
              checked={settings.emailDigestEnabled}
              onChange={(next) => onChange({ emailDigestEnabled: next })}
            />
          }
        />
        {settings.emailDigestEnabled && (
          <SettingRow
            icon={<Timer size={16} />}
            title={label('digestInterval')}
            description={label('digestIntervalDesc')}
            control={
              <select
                aria-label={label('digestInterval')}
                value={settings.emailDigestInterval}
                onChange={(event) => onChange({ emailDigestInterval: Number(event.target.value) })}
                className="rounded-md border border-white/10 bg-gray-800 px-2 py-1 text-xs text-gray-100 focus:border-indigo-500 focus:outline-none"
              >
                {DIGEST_INTERVALS.map(({ minutes, key }) => (
                  <option key={minutes} value={minutes}>
                    {t(key)}
                  </option>
                ))}
              </select>
            }
          />
        )}
      </SettingsBox>

      <SettingsBox title={label('pushSection')}>
        <SettingRow
          icon={<BellRing size={16} />}
          title={label('webPush')}
          description={label('webPushDesc')}
          control={<Switch label={label('webPush')} checked={desktopNotifications} onChange={onDesktopNotificationsChange} />}
        />
        <SettingRow
          icon={<Eye size={16} />}
          title={label('messagePreview')}
          description={label('messagePreviewDesc')}
          control={
            <Switch
              label={label('messagePreview')}
              checked={settings.showMessagePreview}
              onChange={(next) => onChange({ showMessagePreview: next })}
            />
          }
        />
      </SettingsBox>

      <SettingsBox title={label('dndSection')}>
        <SettingRow
          icon={<Moon size={16} />}
          title={label('dnd')}
          description={label('dndDesc')}
          control={
            <Switch label={label('dnd')} checked={settings.dndEnabled} onChange={(next) => onChange({ dndEnabled: next })} />
          }
        />
        {settings.dndEnabled && (
          <>
            <div className="flex items-center gap-3 px-3 py-2.5 text-sm text-gray-300">
              <TimeField label={label('from')} value={start} onChange={onTime('dndStart')} />
              <TimeField label={label('to')} value={end} onChange={onTime('dndEnd')} />
            </div>
            <SettingRow
              icon={<AtSign size={16} />}
              title={label('mentionsBypassDnd')}
              description={label('mentionsBypassDndDesc')}
              control={
                <Switch
                  label={label('mentionsBypassDnd')}
                  checked={settings.mentionsBypassDnd}
                  onChange={(next) => onChange({ mentionsBypassDnd: next })}
                />
              }
            />
          </>
        )}
      </SettingsBox>

      {settings.dndEnabled && (
        <p className="flex items-center gap-2 text-xs text-gray-400" data-testid="dnd-schedule">
          <Clock size={14} aria-hidden="true" />
          {t('common.settingsPage.dndScheduleInfo', { start, end })}
        </p>
      )}
    </div>
  );
}

function TimeField({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <label className="flex items-center gap-2">
      <span>{label}</span>
      <input
        type="time"
        aria-label={label}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-md border border-white/10 bg-gray-800 px-2 py-1 text-xs text-gray-100 [color-scheme:dark] focus:border-indigo-500 focus:outline-none"
      />
    </label>
  );
}
