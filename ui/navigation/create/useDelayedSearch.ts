// A search that waits for typing to pause: every change of the text (or of `run`) cancels
// the pending one, and an answer for an older text is dropped.
import { useEffect, useState } from 'react';

export interface DelayedSearchOptions<T> {
  delayMs: number;
  /** The query to send for this text, or null to empty the results without asking. */
  queryFor: (text: string) => string | null;
  /** Asks the server; a failure empties the results. */
  run: (query: string) => Promise<T[]>;
}

export function useDelayedSearch<T>(text: string, { delayMs, queryFor, run }: DelayedSearchOptions<T>) {
  const [results, setResults] = useState<T[]>([]);
  const [searching, setSearching] = useState(false);

  useEffect(() => {
    const query = queryFor(text);
    if (query === null) {
      setResults([]);
      setSearching(false);
      return undefined;
    }
    let current = true;
    const timer = setTimeout(() => {
      setSearching(true);
      run(query)
        .then(
          (found) => {
            if (current) setResults(Array.isArray(found) ? found : []);
          },
          () => {
            if (current) setResults([]);
          },
        )
        .finally(() => {
          if (current) setSearching(false);
        });
    }, delayMs);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [text, delayMs, queryFor, run]);

  return { results, searching };
}
