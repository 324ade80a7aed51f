// The pinned messages side panel, fetched each time it opens.
import { Loader2, Pin } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useApi } from '../api/context';
import type { Id, PinEntry } from '../api/types';
import { MessageContent } from '../conversation/content/MessageContent';
import { useT } from '../i18n';

export interface PinsListProps {
  channelId: Id;
}

function shortDate(iso: string | null | undefined): string {
  const date = new Date(iso ?? '');
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString();
}

export function PinsList({ channelId }: PinsListProps) {
  const t = useT();
  const channels = useApi().channels;
  const [pins, setPins] = useState<PinEntry[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    channels.pins(channelId).then(
      (answer) => {
        if (!live) return;
        setPins(answer.pins ?? []);
        setLoading(false);
      },
      () => {
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [channels, channelId]);

  return (
    <div className="flex h-full flex-col" data-testid="pins-list">
      <h2 className="border-b border-gray-100 px-4 py-3 text-sm font-semibold text-gray-900">{t('common.pins')}</h2>
      {loading && (
        <div className="flex justify-center py-4" role="status">
          <Loader2 size={18} className="animate-spin text-gray-400" aria-hidden="true" />
        </div>
      )}
      {!loading && pins.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-12 text-gray-400">
          <Pin size={28} aria-hidden="true" />
          <p className="text-sm">{t('common.noPins')}</p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 space-y-2 overflow-y-auto p-3">
          {pins.map((pin) => (
            <li key={pin.id} data-pin={pin.id} className="rounded-lg border border-gray-200 p-3">
              <div className="mb-1 flex items-baseline gap-2">
                <span className="text-sm font-bold text-gray-900">{pin.message.senderName}</span>
                <span className="text-xs text-gray-500">{shortDate(pin.message.createdAt)}</span>
              </div>
              <div className="text-sm text-gray-800">
                <MessageContent content={pin.message.content} deleted={Boolean(pin.message.deletedAt)} />
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
