import { createMeApi } from '../api/catalog';
import { createApiClient } from '../api/client';
import type { UserProfile } from '../api/types';

/** The signed-in user's profile, through a request layer without refresh. */
export function fetchProfile(
  baseUrl: string,
  getToken: () => Promise<string | null | undefined>,
  onUnauthorized?: () => void,
): Promise<UserProfile> {
  return createMeApi(createApiClient({ baseUrl, getToken, onUnauthorized })).profile();
}
