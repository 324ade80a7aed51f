import type { BatchTools } from './batch';

/** A copy of the map without the key; the same map when the key is absent. */
export function withoutKey<T>(map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const next = { ...map };
  delete next[key];
  return next;
}

/** The map with `key` set to `value`, written into the batch's own copy when one is open. */
export function putKey<T>(tools: BatchTools, map: Record<string, T>, key: string, value: T): Record<string, T> {
  const next = tools.own(map);
  next[key] = value;
  return next;
}

/** The map without `key` (the same map when the key is absent), batch-aware like `putKey`. */
export function dropKey<T>(tools: BatchTools, map: Record<string, T>, key: string): Record<string, T> {
  if (!(key in map)) return map;
  const next = tools.own(map);
  delete next[key];
  return next;
}
