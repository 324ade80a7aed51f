// Search and browse requests of the document picker; late answers are dropped.
import { useEffect, useState } from 'react';
import type { Api } from '../../api/catalog';
import type { DocumentBrowseListing, DocumentSummary } from '../../api/types';

export const SEARCH_DELAY_MS = 300;

export type BrowsePlaceRef = { workspaceId?: string; folderId?: string };

/** `text` is the field while the search tab is active, else "". */
export function useDocumentSearch(api: Pick<Api, 'channels'>, text: string) {
  const [results, setResults] = useState<DocumentSummary[]>([]);
  const [searching, setSearching] = useState(false);

  useEffect(() => {
    const query = text;
    if (query.trim() === '') {
      setResults([]);
      setSearching(false);
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      setSearching(true);
      api.channels
        .searchDocuments(query)
        .then((docs) => {
          if (current) setResults(Array.isArray(docs) ? docs : []);
        })
        // A failure keeps the previous list.
        .catch(() => undefined)
        .finally(() => {
          if (current) setSearching(false);
        });
    }, SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [api, text]);

  return { results, searching };
}

const EMPTY: DocumentBrowseListing = { breadcrumb: [], entries: [], files: [] };

export function useDocumentBrowse(api: Pick<Api, 'channels'>, active: boolean, place: BrowsePlaceRef) {
  const [listing, setListing] = useState<DocumentBrowseListing>(EMPTY);
  const [loading, setLoading] = useState(false);
  const { workspaceId, folderId } = place;

  useEffect(() => {
    if (!active) return;
    let current = true;
    setLoading(true);
    api.channels
      .browseDocuments(folderId ? { folderId } : workspaceId ? { workspaceId } : {})
      .then((answer) => {
        if (!current) return;
        setListing({
          breadcrumb: Array.isArray(answer?.breadcrumb) ? answer.breadcrumb : [],
          entries: Array.isArray(answer?.entries) ? answer.entries : [],
          files: Array.isArray(answer?.files) ? answer.files : [],
        });
      })
      .catch(() => {
        if (current) setListing(EMPTY);
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [api, active, workspaceId, folderId]);

  return { ...listing, loading };
}
