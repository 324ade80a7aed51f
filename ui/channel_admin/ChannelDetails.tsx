// The channel details dialog: notification preference and the About, Members and Settings tabs.
import { useCallback, useState } from 'react';
import type { Channel, Id } from '../api/types';
import { DialogFrame } from '../conversation/shared';
import { useT } from '../i18n';
import { AboutTab } from './AboutTab';
import { prefixedName } from './channelRules';
import { MembersTab } from './MembersTab';
import { NotificationSelector } from './NotificationSelector';
import { SettingsTab } from './SettingsTab';

export type DetailsTab = 'about' | 'members' | 'settings';

export interface ChannelDetailsProps {
  channel: Channel;
  open: boolean;
  onClose: () => void;
  onChannelUpdated: (changes: Partial<Channel>) => void;
  onChannelDeleted: () => void;
  currentUserId: Id;
  initialTab?: DetailsTab;
}

export function ChannelDetails(props: ChannelDetailsProps) {
  // Closing discards everything the dialog held: it is drawn afresh on each opening.
  if (!props.open) return null;
  return <OpenChannelDetails {...props} />;
}

function OpenChannelDetails({
  channel,
  onClose,
  onChannelUpdated,
  onChannelDeleted,
  currentUserId,
  initialTab = 'about',
}: ChannelDetailsProps) {
  const t = useT();
  const [tab, setTab] = useState<DetailsTab>(initialTab);
  const [count, setCountValue] = useState(channel.membershipsCount);
  const setCount = useCallback((update: (count: number) => number) => setCountValue(update), []);

  // The count follows membership changes seen from outside. The tab stays: the user's own
  // add or remove changes the count too, and must not pull them off the members.
  const [seenCount, setSeenCount] = useState(channel.membershipsCount);
  if (seenCount !== channel.membershipsCount) {
    setSeenCount(channel.membershipsCount);
    setCountValue(channel.membershipsCount);
  }

  const gone = () => {
    onClose();
    onChannelDeleted();
  };

  const tabs: { id: DetailsTab; label: string }[] = [
    { id: 'about', label: t('common.detailsAbout') },
    { id: 'members', label: `${t('common.members')} ${count}` },
    { id: 'settings', label: t('common.settings') },
  ];

  return (
    <DialogFrame open onClose={onClose} size="lg" title={<span className="font-bold">{prefixedName(channel)}</span>}>
      <div className="mb-3">
        <NotificationSelector channel={channel} onChannelUpdated={onChannelUpdated} />
      </div>
      <div role="tablist" className="mb-3 flex gap-4 border-b border-gray-200">
        {tabs.map((item) => (
          <button
            key={item.id}
            type="button"
            role="tab"
            aria-selected={tab === item.id}
            onClick={() => setTab(item.id)}
            className={`-mb-px border-b-2 px-1 pb-2 text-sm ${
              tab === item.id ? 'border-indigo-600 font-medium text-indigo-700' : 'border-transparent text-gray-500 hover:text-gray-800'
            }`}
          >
            {item.label}
          </button>
        ))}
      </div>
      <div className="min-h-[400px]" role="tabpanel">
        {tab === 'about' && <AboutTab channel={channel} onChannelUpdated={onChannelUpdated} onLeft={gone} />}
        {tab === 'members' && <MembersTab channel={channel} currentUserId={currentUserId} setCount={setCount} />}
        {tab === 'settings' && <SettingsTab channel={channel} onChannelUpdated={onChannelUpdated} onGone={gone} />}
      </div>
    </DialogFrame>
  );
}
