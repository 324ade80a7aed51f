// Settings: rename; make private, archive and delete for those allowed to.
import { Archive, Lock, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useApi } from '../api/context';
import type { Channel } from '../api/types';
import { useT } from '../i18n';
import { channelActions, prefixedName } from './channelRules';
import { EditableField } from './EditableField';

interface SettingsTabProps {
  channel: Channel;
  onChannelUpdated: (changes: Partial<Channel>) => void;
  /** The channel is gone for this user (archived or deleted). */
  onGone: () => void;
}

export function SettingsTab({ channel, onChannelUpdated, onGone }: SettingsTabProps) {
  const t = useT();
  const channels = useApi().channels;
  const actions = channelActions(channel);
  const [renaming, setRenaming] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);

  const rename = (text: string) => {
    channels.update(channel.id, { name: text }).then(
      () => onChannelUpdated({ name: text }),
      () => {},
    );
    setRenaming(false);
  };

  // Our own addition: the server turns the channel private and tells every member.
  const makePrivate = () => {
    channels.makePrivate(channel.id).then(
      () => onChannelUpdated({ channelType: 'private' }),
      () => {},
    );
  };

  const archive = () => {
    channels.archive(channel.id).then(onGone, () => {});
  };

  const destroy = () => {
    setDeleting(true);
    channels.destroy(channel.id).then(onGone, () => {
      setDeleting(false);
      setConfirmDelete(false);
    });
  };

  return (
    <div className="space-y-3">
      <div className="rounded-lg border border-gray-200 px-4 py-3">
        <EditableField
          label={t('common.detailsChannelName')}
          shown={channel.name ? prefixedName(channel) : ''}
          raw={channel.name}
          empty="—"
          canEdit={actions.edit}
          editing={renaming}
          onEdit={() => setRenaming(true)}
          onCancel={() => setRenaming(false)}
          onSave={rename}
        />
      </div>
      {(actions.convertToPrivate || actions.archive) && (
        <div className="divide-y divide-gray-100 rounded-lg border border-gray-200">
          {actions.convertToPrivate && (
            <button
              type="button"
              onClick={makePrivate}
              className="flex w-full items-center gap-2 px-4 py-3 text-left text-sm text-gray-800 hover:bg-gray-50"
            >
              <Lock size={14} aria-hidden="true" />
              {t('common.detailsConvertPrivate')}
            </button>
          )}
          {actions.archive && (
            <button
              type="button"
              onClick={archive}
              className="flex w-full items-center gap-2 px-4 py-3 text-left text-sm text-red-600 hover:bg-red-50"
            >
              <Archive size={14} aria-hidden="true" />
              {t('common.detailsArchiveChannel')}
            </button>
          )}
        </div>
      )}
      {actions.destroy && (
        <div className="rounded-lg border border-red-200 px-4 py-3">
          {confirmDelete ? (
            <div className="space-y-3">
              <p className="text-sm text-gray-700">{t('common.detailsDeleteConfirm')}</p>
              <div className="flex gap-2">
                <button
                  type="button"
                  disabled={deleting}
                  onClick={destroy}
                  className="rounded-md bg-red-600 px-3 py-1.5 text-sm text-white hover:bg-red-700 disabled:opacity-60"
                >
                  {t('common.detailsDeleteChannel')}
                </button>
                <button
                  type="button"
                  onClick={() => setConfirmDelete(false)}
                  className="rounded-md px-3 py-1.5 text-sm text-gray-600 hover:bg-gray-100"
                >
                  {t('common.detailsCancel')}
                </button>
              </div>
            </div>
          ) : (
            <button
              type="button"
              onClick={() => setConfirmDelete(true)}
              className="flex items-center gap-2 text-sm text-red-600 hover:underline"
            >
              <Trash2 size={14} aria-hidden="true" />
              {t('common.detailsDeleteChannel')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
