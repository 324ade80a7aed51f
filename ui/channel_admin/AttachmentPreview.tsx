// A full-window viewer for one file: the image whole, or a card when there is none.
import { Download, ExternalLink, FileText, X } from 'lucide-react';
import { useContext, useRef, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { ApiContext } from '../api/context';
import type { AttachmentPreviewRequest } from '../conversation/messageList/AttachmentTile';
import { useFocusScope } from '../conversation/shared/useFocusScope';
import { useModalLayer } from '../conversation/shared/useModalLayer';
import { useT } from '../i18n';
import { documentPageUrl, openInBrowser } from './documentLinks';
import { previewImage } from './previewImage';
import { previewSizeText } from './sizeText';

export interface AttachmentPreviewProps {
  request: AttachmentPreviewRequest | null;
  onClose: () => void;
}

export function AttachmentPreview({ request, onClose }: AttachmentPreviewProps) {
  if (!request) return null;
  return <OpenPreview request={request} onClose={onClose} />;
}

function OpenPreview({ request, onClose }: { request: AttachmentPreviewRequest; onClose: () => void }) {
  const t = useT();
  const baseUrl = useContext(ApiContext)?.baseUrl;

  useModalLayer(true, onClose);
  const box = useRef<HTMLDivElement>(null);
  useFocusScope(box, true);

  const name = request.name || t('common.documents');
  const size = previewSizeText(request.size);
  const image = previewImage(request);
  const pageUrl = documentPageUrl(request.attachableId, baseUrl);
  const onLayer = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  const openInPelmar = (withWords: 'narrow-hidden' | 'always') => (
    <a
      href={pageUrl}
      onClick={(event) => openInBrowser(event, pageUrl)}
      className="inline-flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-sm text-white hover:bg-white/10"
    >
      <ExternalLink size={16} aria-hidden="true" />
      <span className={withWords === 'narrow-hidden' ? 'hidden sm:inline' : ''}>{t('common.openInPelmar')}</span>
    </a>
  );
  const download = request.url ? (
    <a
      href={request.url}
      download={name}
      onClick={(event) => openInBrowser(event, request.url)}
      className="inline-flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-sm text-white hover:bg-white/10"
    >
      <Download size={16} aria-hidden="true" />
      {t('common.download')}
    </a>
  ) : null;

  const layer = (
    <div
      className="fixed inset-0 z-[70] flex items-center justify-center bg-black/80 backdrop-blur-sm"
      ref={box}
      data-testid="attachment-preview"
      role="dialog"
      aria-modal="true"
      aria-label={name}
      onClick={onLayer}
    >
      <div className="absolute inset-x-0 top-0 flex items-center gap-3 bg-gradient-to-b from-black/70 to-transparent px-4 py-3">
        <div className="min-w-0 flex-1 text-white">
          <p className="truncate text-sm font-medium">{name}</p>
          {size && <p className="text-xs text-white/70">{size}</p>}
        </div>
        {openInPelmar('narrow-hidden')}
        {download}
        <button
          type="button"
          title={t('common.close')}
          aria-label={t('common.close')}
          onClick={onClose}
          className="rounded-md p-1.5 text-white hover:bg-white/10"
        >
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      {image ? (
        <img src={image} alt={name} className="max-h-[85vh] max-w-[90vw] object-contain" />
      ) : (
        <div className="flex w-80 flex-col items-center gap-3 rounded-xl bg-gray-900 p-6 text-center text-white">
          <FileText size={40} className="text-white/60" aria-hidden="true" />
          <p className="break-all text-sm font-medium">{name}</p>
          <p className="text-sm text-white/70">{t('common.noPreviewAvailable')}</p>
          <div className="flex gap-2">
            {openInPelmar('always')}
            {download}
          </div>
        </div>
      )}
    </div>
  );

  const host = document.getElementById('modal-portal');
  return host ? createPortal(layer, host) : layer;
}
