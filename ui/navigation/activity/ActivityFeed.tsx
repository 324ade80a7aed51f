// The activity feed of the sidebar: mentions of the user and reactions to the user's
// messages, loaded when shown and again whenever the window gains focus.
import { AtSign, Bell } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import type { ActivityItem } from '../../api/types';
import { useApi } from '../../api/context';
import { useT } from '../../i18n';
import { timeOfDay, withDayHeadings } from './dayLabel';

export const ACTIVITY_LIMIT = 50;

function useActivityItems(): ActivityItem[] | null {
  const api = useApi();
  const [items, setItems] = useState<ActivityItem[] | null>(null);
  useEffect(() => {
    let live = true;
    const load = () => {
      api.activity.list(ACTIVITY_LIMIT).then(
        (answer) => {
          if (live) setItems(answer?.items ?? []);
        },
        // A failure keeps what is shown; the first one shows the empty feed.
        () => {
          if (live) setItems((was) => was ?? []);
        },
      );
    };
    load();
    window.addEventListener('focus', load);
    return () => {
      live = false;
      window.removeEventListener('focus', load);
    };
  }, [api]);
  return items;
}

function ActivityRow({ item }: { item: ActivityItem }) {
  const t = useT();
  const navigate = useNavigate();
  const mention = item.kind === 'mention';
  return (
    <button
      type="button"
      onClick={() => navigate(`/channels/${item.channelId}`)}
      className="flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left text-sm text-gray-300 hover:bg-white/5"
    >
      <span
        className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-md ${mention ? 'bg-red-500/20 text-red-400' : 'bg-white/10'}`}
      >
        {mention ? <AtSign size={14} aria-label="@" /> : item.emoji || '👍'}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate">
          <strong className="font-semibold text-gray-100">{item.actorName || '?'}</strong>{' '}
          {t(mention ? 'common.activityMentioned' : 'common.activityReacted')}
          <span className="text-gray-400"> · {item.channelName}</span>
        </span>
        {item.preview && <span className="block truncate text-xs text-gray-400">{item.preview}</span>}
      </span>
      <span className="shrink-0 text-[11px] text-gray-400">{timeOfDay(item.createdAt)}</span>
    </button>
  );
}

export function ActivityFeed() {
  const t = useT();
  const items = useActivityItems();
  if (items === null) return <p className="px-3 py-2 text-xs text-gray-400">…</p>;
  if (items.length === 0) {
    return (
      <div className="flex flex-col items-center gap-1 px-4 py-8 text-center text-gray-400">
        <Bell size={24} aria-hidden="true" />
        <p className="text-sm font-medium">{t('common.activityEmptyTitle')}</p>
        <p className="text-xs text-gray-400">{t('common.activityEmptyDesc')}</p>
      </div>
    );
  }
  const now = new Date();
  return (
    <div className="px-1 py-1" data-testid="activity-feed">
      {withDayHeadings(items, now, t).map(({ item, heading }) => (
        <div key={item.id}>
          {heading !== null && (
            <h2 className="px-2 pb-1 pt-3 text-[10px] font-semibold uppercase tracking-wide text-gray-400">{heading}</h2>
          )}
          <ActivityRow item={item} />
        </div>
      ))}
    </div>
  );
}
