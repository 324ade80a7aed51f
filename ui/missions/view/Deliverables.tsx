// The mission's files and site, each opened outside the application.
import { FileImage, FileSpreadsheet, FileText, FileType, Globe } from 'lucide-react';
import { memo, useContext, type MouseEvent } from 'react';
import { ApiContext } from '../../api/context';
import type { MissionDeliverableFile } from '../../api/types';
import { openExternally } from '../../conversation/content/links';
import { resolveUrl } from '../../conversation/shared';
import { deliverableKind, type DeliverableKind } from './derive';
import { sizeText } from './texts';

const ICONS: Record<DeliverableKind, typeof FileText> = {
  image: FileImage,
  pdf: FileType,
  spreadsheet: FileSpreadsheet,
  text: FileText,
};

function openOutside(event: MouseEvent<HTMLAnchorElement>, url: string) {
  event.preventDefault();
  openExternally(url);
}

export const Deliverables = memo(function Deliverables({ files, siteUrl }: { files: readonly MissionDeliverableFile[]; siteUrl: string | null | undefined }) {
  const instanceUrl = useContext(ApiContext)?.baseUrl;
  if (files.length === 0 && !siteUrl) return null;
  return (
    <section className="px-4 py-3" data-deliverables="">
      <h3 className="mb-1 text-xs font-semibold text-gray-700">{files.length > 0 ? `Livrables (${files.length})` : 'Livrables'}</h3>
      {siteUrl && (
        <a href={siteUrl} onClick={(event) => openOutside(event, siteUrl)} className="mb-1 flex items-center gap-2 text-sm text-indigo-600 hover:underline">
          <Globe size={14} aria-hidden="true" />
          Consulter le site en ligne
        </a>
      )}
      <ul className="space-y-1">
        {files.map((file) => {
          const url = resolveUrl(`/documents/files/${file.id}`, instanceUrl);
          const kind = deliverableKind(file);
          const Icon = ICONS[kind];
          const size = sizeText(file.byte_size);
          return (
            <li key={file.id}>
              <a href={url} onClick={(event) => openOutside(event, url)} className="flex items-center gap-2 text-sm text-gray-700 hover:text-indigo-600" data-kind={kind}>
                <Icon size={14} className="shrink-0" aria-hidden="true" />
                <span className="min-w-0 flex-1 truncate">{file.path || file.name}</span>
                {size && <span className="shrink-0 text-xs text-gray-500">{size}</span>}
              </a>
            </li>
          );
        })}
      </ul>
    </section>
  );
});
