import { File as FileIcon, FileText, Image, LoaderCircle, X } from 'lucide-react';
import { useT } from '../../i18n';
import { formatSize } from '../shared';
import { attachmentLook, type PendingAttachment } from './attachments';

function TypeIcon({ contentType }: { contentType?: string | null }) {
  switch (attachmentLook(contentType)) {
    case 'image':
      return <Image size={14} className="text-green-600" />;
    case 'document':
      return <FileText size={14} className="text-blue-600" />;
    default:
      return <FileIcon size={14} className="text-gray-500" />;
  }
}

export function AttachmentStrip({ items, onRemove }: { items: PendingAttachment[]; onRemove: (id: string) => void }) {
  const t = useT();
  return (
    <div className="flex gap-2 overflow-x-auto px-3 pb-2" data-attachment-strip>
      {items.map((item, index) => (
        <div key={`${item.id}-${index}`} className="flex shrink-0 items-center gap-1.5 rounded-md border border-gray-200 bg-white px-2 py-1 text-xs" data-attachment={item.id}>
          <TypeIcon contentType={item.contentType} />
          <span className="max-w-40 truncate text-gray-700">{item.name}</span>
          {typeof item.size === 'number' && item.size > 0 && <span className="text-gray-500">{formatSize(item.size)}</span>}
          {item.uploading ? (
            <>
              <span
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={item.progress ?? 0}
                className="h-1 w-10 overflow-hidden rounded bg-gray-200"
              >
                <span className="block h-full bg-indigo-500 transition-[width] duration-200" style={{ width: `${item.progress ?? 0}%` }} />
              </span>
              <LoaderCircle size={12} className="animate-spin text-gray-400" data-testid="spinner" />
            </>
          ) : (
            <button
              type="button"
              title={t('common.composer.removeAttachment', 'Supprimer')}
              aria-label={t('common.composer.removeAttachment', 'Supprimer')}
              onClick={() => onRemove(item.id)}
              className="rounded p-0.5 text-gray-400 hover:bg-gray-100 hover:text-gray-600"
            >
              <X size={12} />
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
