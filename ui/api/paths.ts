/** Root of every REST path of the instance. */
export const API_ROOT = '/velnix/api/v1';

/**
 * One path segment or query value. Identifiers come from the server, so they are
 * encoded too: a UUID is unchanged, anything else cannot reach another resource.
 */
export function seg(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** Path of a channel, with optional further segments already encoded. */
export function channelPath(channelId: string, ...rest: string[]): string {
  return [`${API_ROOT}/channels/${seg(channelId)}`, ...rest].join('/');
}

export function messagePath(channelId: string, messageId: string, ...rest: string[]): string {
  return channelPath(channelId, 'messages', seg(messageId), ...rest);
}

export function missionPath(missionId: string, ...rest: string[]): string {
  return [`${API_ROOT}/missions/${seg(missionId)}`, ...rest].join('/');
}

/** Builds "?a=1&b=2" from the pairs that have a value, in the given order; "" when none. */
export function query(pairs: Array<[string, string | number | null | undefined]>): string {
  const parts = pairs
    .filter(([, value]) => value !== undefined && value !== null && value !== '')
    .map(([key, value]) => `${key}=${seg(value as string | number)}`);
  return parts.length > 0 ? `?${parts.join('&')}` : '';
}
