// Every unsent draft, under its channel; deleting one here clears it everywhere.
import { Trash2 } from 'lucide-react';
import { useMemo } from 'react';
import { useNavigate } from 'react-router';
import { MessageContent } from '../../conversation/content/MessageContent';
import { useT } from '../../i18n';
import { useAppStore } from '../../state/appStore';
import { ChannelTypeIcon } from './ChannelTypeIcon';
import { draftEntries, type DraftEntry } from './pageLists';
import { EmptyPage, PageFrame } from './PageFrame';

function deleteDraft(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch (error) {
    console.warn('[drafts] draft not removed from storage', error);
  }
  useAppStore.getState().removeDraft(key);
}

export function DraftsPage() {
  const t = useT();
  const navigate = useNavigate();
  const drafts = useAppStore((s) => s.drafts);
  const channels = useAppStore((s) => s.channels);
  const entries = useMemo(() => draftEntries(drafts), [drafts]);

  const row = ({ key, channelId, text }: DraftEntry) => {
    const channel = channels.find((c) => c.id === channelId);
    return (
      <li key={key} className="group relative">
        <div
          role="button"
          tabIndex={0}
          data-draft-row={key}
          onClick={() => navigate(`/channels/${channelId}`)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') navigate(`/channels/${channelId}`);
          }}
          className="flex w-full cursor-pointer items-start gap-3 px-6 py-3 pr-14 text-left hover:bg-gray-50"
        >
          <ChannelTypeIcon channelType={channel?.channelType} missions={false} />
          <span className="min-w-0 flex-1">
            <span className="block truncate text-sm font-medium text-gray-900">{channel?.name ?? channelId}</span>
            <MessageContent content={text} className="line-clamp-2 text-sm text-gray-600" />
          </span>
        </div>
        <button
          type="button"
          aria-label="Supprimer le brouillon"
          onClick={() => deleteDraft(key)}
          className="absolute right-4 top-3 hidden rounded p-1 text-gray-400 hover:bg-gray-100 hover:text-red-500 group-hover:block"
        >
          <Trash2 size={16} aria-hidden="true" />
        </button>
      </li>
    );
  };

  return (
    <PageFrame title={t('common.drafts')}>
      {entries.length === 0 ? (
        <EmptyPage text={t('common.draftsPage.noDrafts')} />
      ) : (
        <ul className="divide-y divide-gray-100">{entries.map(row)}</ul>
      )}
    </PageFrame>
  );
}
