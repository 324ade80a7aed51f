// The page hands a new person record on each of its draws; keeping the earlier one while its
// fields are equal lets the narrative entries skip drawing again.
import { useRef } from 'react';
import type { Person } from './NarrativeEntryView';

function samePerson(a: Person, b: Person): boolean {
  return (
    a.id === b.id &&
    a.name === b.name &&
    a.avatarUrl === b.avatarUrl &&
    a.actorType === b.actorType &&
    a.avatarColor === b.avatarColor
  );
}

export function useSamePerson(person: Person): Person {
  const kept = useRef(person);
  if (!samePerson(kept.current, person)) kept.current = person;
  return kept.current;
}
