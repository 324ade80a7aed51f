// The details dialog's notification preference: shown at once, put back when refused.
import { Bell, BellOff, ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useApi } from '../api/context';
import type { Channel, NotificationPreference } from '../api/types';
import { useT } from '../i18n';

const CHOICES: { value: NotificationPreference; key: string }[] = [
  { value: 'all_messages', key: 'common.allMessages' },
  { value: 'mentions_only', key: 'common.mentionsOnly' },
  { value: 'muted', key: 'common.muted' },
];

interface NotificationSelectorProps {
  channel: Channel;
  onChannelUpdated: (changes: Partial<Channel>) => void;
}

interface MenuPlace {
  top: number;
  left: number;
}

export function NotificationSelector({ channel, onChannelUpdated }: NotificationSelectorProps) {
  const t = useT();
  const channels = useApi().channels;
  const stored = channel.notificationPreference ?? 'all_messages';
  const [shown, setShown] = useState<NotificationPreference>(stored);
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  // A change from elsewhere (another device, the header) moves the selector along.
  const [followed, setFollowed] = useState(stored);
  if (followed !== stored) {
    setFollowed(stored);
    setShown(stored);
  }

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (menuRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      close();
    };
    document.addEventListener('mousedown', onPress);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', close, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', close, true);
    };
  }, [menu]);

  const toggleMenu = () => {
    if (menu) return setMenu(null);
    const box = buttonRef.current?.getBoundingClientRect();
    setMenu({ top: (box?.bottom ?? 0) + 4, left: box?.left ?? 0 });
  };

  const choose = (value: NotificationPreference) => {
    setShown(value);
    setMenu(null);
    channels.updateMembership(channel.id, { notification_preference: value }).then(
      (answer) => onChannelUpdated({ notificationPreference: answer.notificationPreference }),
      () => setShown(channel.notificationPreference ?? 'all_messages'),
    );
  };

  const label = t(CHOICES.find((c) => c.value === shown)?.key ?? 'common.allMessages');
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        data-testid="notification-preference"
        aria-haspopup="menu"
        aria-expanded={menu !== null}
        onClick={toggleMenu}
        className="inline-flex items-center gap-1.5 rounded-md border border-gray-200 px-2.5 py-1 text-sm text-gray-700 hover:bg-gray-50"
      >
        {shown === 'muted' ? <BellOff size={14} aria-hidden="true" /> : <Bell size={14} aria-hidden="true" />}
        <span>{label}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {menu && (
        <div
          ref={menuRef}
          role="menu"
          className="fixed z-[60] w-[208px] rounded-lg border border-gray-200 bg-white py-1 shadow-lg"
          style={{ top: menu.top, left: menu.left }}
        >
          {CHOICES.map((choice) => (
            <button
              key={choice.value}
              type="button"
              role="menuitemradio"
              aria-checked={choice.value === shown}
              onClick={() => choose(choice.value)}
              className={`block w-full px-3 py-1.5 text-left text-sm hover:bg-gray-100 ${
                choice.value === shown ? 'bg-indigo-50 font-medium text-indigo-700' : 'text-gray-700'
              }`}
            >
              {t(choice.key)}
            </button>
          ))}
        </div>
      )}
    </>
  );
}
