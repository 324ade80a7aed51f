// Every channel with unread messages or mentions; follows the store as counts change.
import { useMemo } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../../i18n';
import { useAppStore } from '../../state/appStore';
import { MentionPill, UnreadBadge } from '../sidebar/marks';
import { ChannelTypeIcon } from './ChannelTypeIcon';
import { unreadChannels } from './pageLists';
import { EmptyPage, PageFrame } from './PageFrame';

// No table holds this key; without a default the page would show the key itself.
const ALL_READ = 'Tout est lu';

export function UnreadPage() {
  const t = useT();
  const navigate = useNavigate();
  const channels = useAppStore((s) => s.channels);
  const unreadCounts = useAppStore((s) => s.unreadCounts);
  const mentionCounts = useAppStore((s) => s.mentionCounts);
  const listed = useMemo(() => unreadChannels(channels, unreadCounts, mentionCounts), [channels, unreadCounts, mentionCounts]);

  return (
    <PageFrame title={t('common.unreadMessages')}>
      {listed.length === 0 ? (
        <EmptyPage text={t('common.unreadPage.allRead', ALL_READ)} />
      ) : (
        <ul className="divide-y divide-gray-100">
          {listed.map((c) => (
            <li key={c.id}>
              <button
                type="button"
                data-unread-row={c.id}
                onClick={() => navigate(`/channels/${c.id}`)}
                className="flex w-full items-center gap-3 px-6 py-3 text-left hover:bg-gray-50"
              >
                <ChannelTypeIcon channelType={c.channelType} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium text-gray-900">{c.name}</span>
                  {c.lastMessagePreview && (
                    <span className="block truncate text-xs text-gray-500">
                      {c.lastMessageSenderName && c.channelType !== 'direct' ? `${c.lastMessageSenderName} : ` : ''}
                      {c.lastMessagePreview}
                    </span>
                  )}
                </span>
                <MentionPill count={mentionCounts[c.id] ?? 0} />
                {c.notificationPreference !== 'muted' && <UnreadBadge count={unreadCounts[c.id] ?? 0} />}
              </button>
            </li>
          ))}
        </ul>
      )}
    </PageFrame>
  );
}
