// People, messages and documents from the server, asked for once the typing pauses.
// Only answers for the query now in the field are shown: an answer for an older text
// arrives too late to be true and is dropped.
import { useEffect, useRef, useState } from 'react';
import type { Api } from '../../api/catalog';
import { documentItems, messageItems, MIN_SERVER_QUERY, personItems, SEARCH_DELAY_MS, type SearchItem } from './searchItems';

export interface ServerResults {
  people: SearchItem[];
  messages: SearchItem[];
  documents: SearchItem[];
}

export const NO_SERVER_RESULTS: ServerResults = { people: [], messages: [], documents: [] };

type Group = keyof ServerResults;

const REQUESTS: Record<Group, (api: Api, q: string) => Promise<SearchItem[]>> = {
  people: async (api, q) => personItems(await api.me.searchActors(q, { includeAgents: false })),
  messages: async (api, q) => messageItems(await api.channels.searchMessages(q)),
  documents: async (api, q) => documentItems(await api.channels.searchDocuments(q)),
};

export function useServerSearch(api: Api, query: string): ServerResults {
  const [results, setResults] = useState<ServerResults>(NO_SERVER_RESULTS);
  // Each change of the query starts a new generation; answers of older ones are ignored.
  const generation = useRef(0);
  // Spaces around the words change nothing the server would answer.
  const trimmed = query.trim();

  useEffect(() => {
    const mine = ++generation.current;
    if (trimmed.length < MIN_SERVER_QUERY) {
      setResults(NO_SERVER_RESULTS);
      return undefined;
    }
    const timer = setTimeout(() => {
      for (const group of Object.keys(REQUESTS) as Group[]) {
        const apply = (items: SearchItem[]) => {
          if (generation.current !== mine) return;
          setResults((was) => (was[group] === items ? was : { ...was, [group]: items }));
        };
        REQUESTS[group](api, trimmed).then(apply, () => apply([]));
      }
    }, SEARCH_DELAY_MS);
    return () => {
      clearTimeout(timer);
      // Unmounted or replaced: whatever is still in flight belongs to the past.
      if (generation.current === mine) generation.current += 1;
    };
  }, [api, trimmed]);

  return results;
}
