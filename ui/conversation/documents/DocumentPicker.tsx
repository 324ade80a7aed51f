// Finds a document of the instance by search or by browsing, and hands it to the composer.
import { ChevronRight, FileText, Folder, LoaderCircle, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useApi } from '../../api/context';
import type { DocumentPlace, DocumentSummary } from '../../api/types';
import { useT } from '../../i18n';
import { useFocusScope } from '../shared/useFocusScope';
import { useDocumentBrowse, useDocumentSearch, type BrowsePlaceRef } from './useDocumentQueries';

export interface DocumentPickerProps {
  onPick: (doc: DocumentSummary) => void;
  onClose: () => void;
}

function DocumentRow({ doc, withPath, onPick }: { doc: DocumentSummary; withPath: boolean; onPick: () => void }) {
  return (
    <button
      type="button"
      onClick={onPick}
      data-document={doc.id}
      className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-gray-50"
    >
      <FileText size={14} className="shrink-0 text-green-600" />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-gray-800">{doc.name}</span>
        {withPath && doc.path && <span className="block truncate text-xs text-gray-500">{doc.path}</span>}
      </span>
      {doc.contentType && <span className="shrink-0 text-xs text-gray-500">{doc.contentType}</span>}
    </button>
  );
}

const Spinner = () => (
  <div className="flex justify-center py-4 text-gray-400">
    <LoaderCircle size={16} className="animate-spin" data-testid="spinner" />
  </div>
);

function placeOf(entry: DocumentPlace): BrowsePlaceRef {
  return entry.kind === 'workspace' ? { workspaceId: entry.id } : { folderId: entry.id };
}

export function DocumentPicker({ onPick, onClose }: DocumentPickerProps) {
  const t = useT();
  const api = useApi();
  const [tab, setTab] = useState<'search' | 'browse'>('search');
  const [text, setText] = useState('');
  const [place, setPlace] = useState<BrowsePlaceRef>({});
  const search = useDocumentSearch(api, tab === 'search' ? text : '');
  const browse = useDocumentBrowse(api, tab === 'browse', place);
  const boxRef = useRef<HTMLDivElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  // Tab stays inside while it is open; closing gives the focus back to the attach button.
  useFocusScope(boxRef, true, { initial: 'input', onEscape: onClose });

  useEffect(() => {
    if (tab === 'search') fieldRef.current?.focus();
  }, [tab]);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(event.target as Node)) onClose();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [onClose]);

  const pick = (doc: DocumentSummary) => {
    onPick(doc);
    onClose();
  };

  const tabClass = (name: string) =>
    `px-3 py-2 text-sm ${tab === name ? 'border-b-2 border-indigo-600 text-indigo-600' : 'text-gray-500'}`;

  return (
    <div
      ref={boxRef}
      role="dialog"
      aria-label={t('common.composer.chooseDocument', 'Choisir un document')}
      className="absolute bottom-full left-0 z-40 mb-2 w-80 rounded-lg border border-gray-200 bg-white shadow-lg"
      data-document-picker
    >
      <div className="flex items-center border-b border-gray-100">
        <button type="button" className={tabClass('search')} onClick={() => setTab('search')}>
          {t('common.search', 'Rechercher')}
        </button>
        <button type="button" className={tabClass('browse')} onClick={() => setTab('browse')}>
          {t('common.browse', 'Parcourir')}
        </button>
        <button type="button" aria-label="Fermer" onClick={onClose} className="ml-auto p-2 text-gray-400 hover:text-gray-600">
          <X size={14} />
        </button>
      </div>
      {tab === 'search' ? (
        <div className="p-2">
          <input
            ref={fieldRef}
            value={text}
            onChange={(event) => setText(event.target.value)}
            placeholder={t('common.searchDocuments', 'Rechercher des documents...')}
            className="w-full rounded-md border border-gray-200 px-2 py-1.5 text-sm outline-none focus:border-indigo-400"
          />
          <div className="mt-2 max-h-60 overflow-y-auto">
            {search.searching ? (
              <Spinner />
            ) : text.trim() === '' ? (
              <p className="px-3 py-2 text-xs text-gray-500">{t('common.searchDocuments', 'Rechercher des documents...')}</p>
            ) : search.results.length === 0 ? (
              <p className="px-3 py-2 text-xs text-gray-500">{t('common.composer.noResults', 'Aucun document trouvé')}</p>
            ) : (
              search.results.map((doc) => <DocumentRow key={doc.id} doc={doc} withPath onPick={() => pick(doc)} />)
            )}
          </div>
        </div>
      ) : (
        <div className="p-2">
          <nav className="flex flex-wrap items-center gap-1 px-1 text-xs text-gray-500">
            <button type="button" onClick={() => setPlace({})}>
              {t('common.documentsRoot', 'Espaces')}
            </button>
            {browse.breadcrumb.map((crumb, i) => (
              <span key={crumb.id} className="flex items-center gap-1">
                <ChevronRight size={12} />
                <button
                  type="button"
                  onClick={() => setPlace(placeOf(crumb))}
                  className={i === browse.breadcrumb.length - 1 ? 'text-gray-900' : undefined}
                >
                  {crumb.name}
                </button>
              </span>
            ))}
          </nav>
          <div className="mt-2 max-h-60 overflow-y-auto">
            {browse.loading ? (
              <Spinner />
            ) : browse.entries.length === 0 && browse.files.length === 0 ? (
              <p className="px-3 py-2 text-xs text-gray-500">{t('common.documentsEmpty', 'Vide')}</p>
            ) : (
              <>
                {browse.entries.map((entry) => (
                  <button
                    key={entry.id}
                    type="button"
                    onClick={() => setPlace(placeOf(entry))}
                    data-place={entry.kind}
                    className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-gray-50"
                  >
                    <Folder size={14} className="text-gray-400" />
                    <span className="flex-1 truncate">{entry.name}</span>
                    <ChevronRight size={12} className="text-gray-400" />
                  </button>
                ))}
                {browse.files.map((doc) => (
                  <DocumentRow key={doc.id} doc={doc} withPath={false} onPick={() => pick(doc)} />
                ))}
              </>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
