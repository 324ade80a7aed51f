// The add-people search: 300 ms after the last change, blank empties at once, the latest
// answer wins and a failure keeps what was there.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useApi } from '../api/context';
import type { ActorSummary } from '../api/types';

export const ACTOR_SEARCH_DELAY_MS = 300;

export function useActorSearch() {
  const channels = useApi().channels;
  const [results, setResults] = useState<ActorSummary[]>([]);
  const [searching, setSearching] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(0);

  useEffect(
    () => () => {
      clearTimeout(timer.current);
      latest.current += 1;
    },
    [],
  );

  const search = useCallback(
    (text: string) => {
      clearTimeout(timer.current);
      const ticket = ++latest.current;
      if (text.trim() === '') {
        setResults([]);
        setSearching(false);
        return;
      }
      timer.current = setTimeout(() => {
        setSearching(true);
        channels.searchActors(text).then(
          (actors) => {
            if (ticket !== latest.current) return;
            setResults(Array.isArray(actors) ? actors : []);
            setSearching(false);
          },
          () => {
            if (ticket === latest.current) setSearching(false);
          },
        );
      }, ACTOR_SEARCH_DELAY_MS);
    },
    [channels],
  );

  const clear = useCallback(() => {
    clearTimeout(timer.current);
    latest.current += 1;
    setResults([]);
    setSearching(false);
  }, []);

  return { results, searching, search, clear };
}
