// Store transactions: several operations applied as one change.
//
// Inside a batch, an operation's first write to a collection copies it once; later writes
// in the same batch change that private copy instead of copying again. The batch ends
// with ONE publication whose notification carries the new and the previous state.
// Outside a batch every write copies, exactly as a plain immutable update.
//
// Rules that keep views' identity checks sound:
// - only collections created during the open batch are ever changed in place, and the
//   batch forgets them when it ends, so nothing that was published is mutated;
// - collections handed in by callers (REST answers, event payloads) are never owned.
//
// While a batch is open, `getState()` answers the batch's working state, so code running
// inside the batch (the dispatcher's look-ups, event listeners) sees every earlier change.
import type { StateCreator, StoreApi } from 'zustand/vanilla';

export interface BatchTools {
  /** A collection to write into: the batch's own copy, or a fresh copy outside a batch. */
  own<C extends object>(collection: C): C;
  /** Marks a collection the caller has just built as the batch's own (no-op outside one). */
  adopt<C extends object>(fresh: C): C;
  /** Whether the collection may be changed in place (it belongs to the open batch). */
  owns(collection: object): boolean;
  /** Whether a batch is open. */
  active(): boolean;
}

export interface Batchable {
  /**
   * Applies `apply` as one change: subscribers are notified once at the end (not at all
   * when nothing changed). A nested call joins the open batch. When `apply` throws, the
   * changes made before the throw are published, as if they had been made one by one,
   * and the error goes on to the caller.
   */
  batch: (apply: () => void) => void;
}

type SetState<T> = StoreApi<T>['setState'];

function copyOf<C extends object>(collection: C): C {
  return (Array.isArray(collection) ? collection.slice() : Object.assign({}, collection)) as C;
}

export function batchable<T extends Batchable>(
  creator: (set: SetState<T>, get: () => T, tools: BatchTools) => Omit<T, 'batch'>,
): StateCreator<T> {
  return (baseSet, baseGet, api) => {
    let depth = 0;
    // The batch's working state, created at its first write; null while nothing changed.
    let draft: T | null = null;
    let owned: WeakSet<object> | null = null;

    const get = (): T => draft ?? baseGet();

    const set: SetState<T> = (partial: unknown, replace?: boolean) => {
      if (depth === 0) {
        (baseSet as (p: unknown, r?: boolean) => void)(partial, replace);
        return;
      }
      const current = get();
      const next = typeof partial === 'function' ? (partial as (s: T) => Partial<T> | T)(current) : (partial as Partial<T>);
      if (Object.is(next, current)) return;
      if (draft && !replace) Object.assign(draft, next);
      else draft = Object.assign({}, replace ? {} : current, next) as T;
    };

    const tools: BatchTools = {
      active: () => depth > 0,
      owns: (collection) => owned !== null && owned.has(collection),
      adopt: (fresh) => {
        owned?.add(fresh);
        return fresh;
      },
      own: (collection) => (tools.owns(collection) ? collection : tools.adopt(copyOf(collection))),
    };

    const batch = (apply: () => void) => {
      if (depth > 0) {
        apply();
        return;
      }
      depth = 1;
      owned = new WeakSet();
      try {
        apply();
      } finally {
        depth = 0;
        owned = null;
        const result = draft;
        draft = null;
        if (result) (baseSet as (p: T, r: true) => void)(result, true);
      }
    };

    api.getState = get;
    api.setState = set;
    return { ...creator(set, get, tools), batch } as T;
  };
}

/** Runs `apply` as one batch of every given store (one notification per changed store). */
export function batchStores(stores: readonly Batchable[], apply: () => void): void {
  const run = stores.reduceRight<() => void>((inner, store) => () => store.batch(inner), apply);
  run();
}
