import { File, FileText, Image as ImageIcon } from 'lucide-react';
import { useContext } from 'react';
import { ApiContext } from '../../api/context';
import type { Attachment } from '../../api/types';
import { formatSize, resolveUrl } from '../shared';
import { attachmentIcon, isImageAttachment } from './attachmentKind';

export interface AttachmentPreviewRequest {
  name: string;
  url: string;
  previewUrl: string;
  contentType: string;
  size?: number | null;
  attachableId?: string | null;
}

interface AttachmentTileProps {
  attachment: Attachment;
  onOpen?: (request: AttachmentPreviewRequest) => void;
}

const ICONS = {
  image: <ImageIcon className="h-5 w-5 text-green-600" aria-hidden="true" />,
  document: <FileText className="h-5 w-5 text-blue-600" aria-hidden="true" />,
  file: <File className="h-5 w-5 text-gray-500" aria-hidden="true" />,
};

export function AttachmentTile({ attachment, onOpen }: AttachmentTileProps) {
  const baseUrl = useContext(ApiContext)?.baseUrl;
  const url = resolveUrl(attachment.url, baseUrl);
  const previewUrl = resolveUrl(attachment.previewUrl, baseUrl);
  const open = () =>
    onOpen?.({
      name: attachment.name,
      url,
      previewUrl,
      contentType: attachment.contentType,
      size: attachment.size,
      attachableId: attachment.attachableId,
    });

  if (isImageAttachment(attachment) && url) {
    return (
      <button type="button" onClick={open} className="block max-w-[20rem] overflow-hidden rounded-lg border border-gray-200 text-left">
        {/* The name under the picture names the tile; the picture repeats it only when there is none. */}
        <img src={previewUrl || url} alt={attachment.name ? '' : 'Image'} className="max-h-[15rem] max-w-full object-contain" />
        {attachment.name && <span className="block truncate px-2 py-1 text-xs text-gray-600">{attachment.name}</span>}
      </button>
    );
  }
  return (
    <button
      type="button"
      onClick={open}
      className="flex max-w-[20rem] items-center gap-2 rounded-lg border border-gray-200 px-2 py-1.5 text-left hover:bg-gray-50"
    >
      {previewUrl ? (
        <img src={previewUrl} alt="" className="h-10 w-10 shrink-0 rounded object-cover" />
      ) : (
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded bg-gray-100">
          {ICONS[attachmentIcon(attachment)]}
        </span>
      )}
      <span className="min-w-0">
        <span className="block truncate text-sm text-gray-800">{attachment.name || 'File'}</span>
        {attachment.size != null && <span className="block text-xs text-gray-500">{formatSize(attachment.size)}</span>}
      </span>
    </button>
  );
}
