// About: name, topic and description (one edited at a time), creator, leave, channel id.
import { Copy, LogOut } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useApi } from '../api/context';
import type { Channel } from '../api/types';
import { useT } from '../i18n';
import { channelActions, prefixedName, shortChannelId } from './channelRules';
import { EditableField } from './EditableField';

type Field = 'name' | 'topic' | 'description';

const COPIED_MS = 2000;

interface AboutTabProps {
  channel: Channel;
  onChannelUpdated: (changes: Partial<Channel>) => void;
  onLeft: () => void;
}

function longDate(iso: string | null | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function AboutTab({ channel, onChannelUpdated, onLeft }: AboutTabProps) {
  const t = useT();
  const channels = useApi().channels;
  const actions = channelActions(channel);
  const [editing, setEditing] = useState<Field | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const save = (field: Field, text: string) => {
    channels.update(channel.id, { [field]: text }).then(
      () => onChannelUpdated({ [field]: text }),
      () => {},
    );
    setEditing(null);
  };

  const leave = () => {
    channels.leave(channel.id).then(onLeft, () => {});
  };

  const copyId = () => {
    navigator.clipboard?.writeText(channel.id).then(
      () => {
        setCopied(true);
        clearTimeout(copiedTimer.current);
        copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      },
      () => {},
    );
  };

  const field = (name: Field, label: string, shown: string, raw: string, empty: string) => (
    <EditableField
      label={label}
      shown={shown}
      raw={raw}
      empty={empty}
      canEdit={actions.edit}
      editing={editing === name}
      onEdit={() => setEditing(name)}
      onCancel={() => setEditing(null)}
      onSave={(text) => save(name, text)}
    />
  );

  const created = longDate(channel.createdAt);
  return (
    <div className="space-y-3">
      <div className="rounded-lg border border-gray-200 px-4 py-3">
        {field('name', t('common.detailsChannelName'), channel.name ? prefixedName(channel) : '', channel.name, '—')}
      </div>
      <div className="divide-y divide-gray-100 rounded-lg border border-gray-200">
        <div className="px-4 py-3">
          {field('topic', t('common.detailsTopic'), channel.topic ?? '', channel.topic ?? '', t('common.detailsAddTopic'))}
        </div>
        <div className="px-4 py-3">
          {field(
            'description',
            t('common.detailsDescription'),
            channel.description ?? '',
            channel.description ?? '',
            t('common.detailsAddDescription'),
          )}
        </div>
        <p className="px-4 py-3 text-sm text-gray-600" data-testid="created-by">
          {t('common.detailsCreatedBy')} {channel.creatorName || '—'}
          {created && ` ${t('common.detailsOnDate', { date: created })}`}
        </p>
      </div>
      {actions.leave && (
        <button
          type="button"
          onClick={leave}
          className="inline-flex items-center gap-2 rounded-lg border border-gray-200 px-3 py-1.5 text-sm text-red-600 hover:bg-red-50"
        >
          <LogOut size={14} aria-hidden="true" />
          {t('common.leaveChannel')}
        </button>
      )}
      <p className="flex items-center gap-2 text-xs text-gray-500" data-testid="channel-id">
        <span>
          {t('common.detailsChannelId')} : {shortChannelId(channel.id)}
        </span>
        <button
          type="button"
          title="Copy"
          aria-label="Copier"
          onClick={copyId}
          className="rounded p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600"
        >
          <Copy size={12} aria-hidden="true" />
        </button>
        {copied && <span className="text-green-600">{t('common.detailsCopied')}</span>}
      </p>
    </div>
  );
}
