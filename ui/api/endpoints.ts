// Endpoints that views call through the request layer directly rather than a group.
import type { ApiClient } from './client';
import { API_ROOT, channelPath, seg } from './paths';
import type { ChannelMentionCandidate, DocumentSummary, UserSettings, UserSettingsPatch } from './types';

export function fetchMentionableChannels(client: ApiClient, channelId: string, q: string) {
  return client.get<ChannelMentionCandidate[]>(`${channelPath(channelId, 'mentionable_channels')}?q=${seg(q)}`);
}

export function fetchUserSettings(client: ApiClient) {
  return client.get<UserSettings>(`${API_ROOT}/settings`);
}

/** "dndStart" → "dnd_start": each capital becomes "_" and its lower-case letter. */
export function toSnakeCase(key: string): string {
  return key.replace(/[A-Z]/g, (capital) => `_${capital.toLowerCase()}`);
}

/** Sends only the given (changed) keys, in snake_case. */
export function updateUserSettings(client: ApiClient, changes: Partial<UserSettings>) {
  const body: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(changes)) {
    if (value !== undefined) body[toSnakeCase(key)] = value;
  }
  return client.patch<unknown>(`${API_ROOT}/settings`, body as UserSettingsPatch);
}

/** Creates a text snippet document; a blank name is left out so the server picks one. */
export function createSnippet(client: ApiClient, fields: { name?: string; content: string }) {
  const { name, content } = fields;
  return client.post<DocumentSummary>(`${API_ROOT}/snippets`, { name: name?.trim() ? name : undefined, content });
}
