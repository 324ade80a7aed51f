// The channel's "Documents" tab: every file shared in it, with a name filter.
import { ExternalLink, File, FileText, Image as ImageIcon } from 'lucide-react';
import { useContext, useEffect, useState } from 'react';
import { ApiContext, useApi } from '../api/context';
import type { Attachment, Id } from '../api/types';
import type { AttachmentPreviewRequest } from '../conversation/messageList/AttachmentTile';
import { resolveUrl } from '../conversation/shared';
import { useT } from '../i18n';
import { AttachmentPreview } from './AttachmentPreview';
import { documentPageUrl, openInBrowser } from './documentLinks';
import { filterFiles } from './filters';
import { filesTabSizeText } from './sizeText';

export interface FilesTabProps {
  channelId: Id;
  attachmentsVersion: number;
}

const PLACEHOLDER_ROWS = 5;

export function FileTypeIcon({ contentType }: { contentType: string | null | undefined }) {
  const type = contentType ?? '';
  if (type.startsWith('image/')) return <ImageIcon size={20} className="text-blue-500" data-icon="image" aria-hidden="true" />;
  if (type.includes('pdf') || type.includes('document'))
    return <FileText size={20} className="text-red-500" data-icon="document" aria-hidden="true" />;
  return <File size={20} className="text-gray-400" data-icon="file" aria-hidden="true" />;
}

export function FilesTab({ channelId, attachmentsVersion }: FilesTabProps) {
  const t = useT();
  const channels = useApi().channels;
  const baseUrl = useContext(ApiContext)?.baseUrl;
  const [files, setFiles] = useState<Attachment[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState('');
  const [preview, setPreview] = useState<AttachmentPreviewRequest | null>(null);

  useEffect(() => {
    let live = true;
    setLoading(true);
    channels.attachments(channelId).then(
      (answer) => {
        if (!live) return;
        if (Array.isArray(answer.attachments)) setFiles(answer.attachments);
        setLoading(false);
      },
      () => {
        if (live) setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [channels, channelId, attachmentsVersion]);

  if (loading) {
    return (
      <div className="space-y-2 p-4" aria-busy="true">
        {Array.from({ length: PLACEHOLDER_ROWS }, (_, i) => (
          <div key={i} data-testid="file-placeholder" className="h-14 animate-pulse rounded-lg bg-gray-100" />
        ))}
      </div>
    );
  }

  const shown = filterFiles(files, search);
  const open = (file: Attachment) =>
    setPreview({
      name: file.name,
      url: resolveUrl(file.url, baseUrl),
      previewUrl: resolveUrl(file.previewUrl, baseUrl),
      contentType: file.contentType,
      size: file.size,
      attachableId: file.attachableId,
    });

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="files-tab">
      <div className="px-4 py-3">
        <input
          type="search"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          placeholder={t('common.searchDocuments')}
          className="w-full rounded-md border border-gray-200 px-2.5 py-1.5 text-sm outline-none focus:border-indigo-400"
        />
      </div>
      {shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-16 text-gray-500">
          <File size={32} aria-hidden="true" />
          <p className="text-sm">{t('common.noDocuments')}</p>
        </div>
      ) : (
        <ul className="min-h-0 flex-1 overflow-y-auto px-2">
          {shown.map((file) => {
            const size = filesTabSizeText(file.size);
            const thumb = resolveUrl(file.previewUrl, baseUrl);
            const page = documentPageUrl(file.attachableId, baseUrl);
            return (
              <li key={file.id} data-file={file.id} className="group flex items-center gap-3 rounded-lg px-2 py-2 hover:bg-gray-50">
                <button type="button" onClick={() => open(file)} className="flex min-w-0 flex-1 items-center gap-3 text-left">
                  <span className="flex h-10 w-10 shrink-0 items-center justify-center overflow-hidden rounded-md bg-gray-100">
                    {thumb ? <img src={thumb} alt="" className="h-full w-full object-cover" /> : <FileTypeIcon contentType={file.contentType} />}
                  </span>
                  <span className="min-w-0">
                    <span className="block truncate text-sm font-medium text-gray-900">{file.name || t('common.documents')}</span>
                    <span className="block truncate text-xs text-gray-500">
                      {t('common.sharedBy', { name: file.sharedBy ?? '' })}
                      {size && ` · ${size}`}
                    </span>
                  </span>
                </button>
                <a
                  href={page}
                  title={t('common.openInPelmar')}
                  aria-label={t('common.openInPelmar')}
                  onClick={(event) => openInBrowser(event, page)}
                  className="invisible rounded-md p-1.5 text-gray-400 hover:bg-gray-100 hover:text-gray-700 group-focus-within:visible group-hover:visible"
                >
                  <ExternalLink size={16} aria-hidden="true" />
                </a>
              </li>
            );
          })}
        </ul>
      )}
      <AttachmentPreview request={preview} onClose={() => setPreview(null)} />
    </div>
  );
}
