import type { UserProfile } from '../api/types';

/** The signed-in user as the application frame sees it. */
export interface CurrentUser {
  id: string;
  firstName?: string;
  lastName?: string;
  displayName: string;
  email: string;
  avatarUrl?: string | null;
  actorType?: string | null;
  avatarColor?: string | null;
}

export const FALLBACK_DISPLAY_NAME = 'Utilisateur';

export function currentUserFrom(user: UserProfile | null | undefined): CurrentUser {
  return {
    id: user?.id ?? '',
    firstName: user?.firstName,
    lastName: user?.lastName,
    displayName: user?.displayName || user?.email || FALLBACK_DISPLAY_NAME,
    email: user?.email ?? '',
    avatarUrl: user?.avatarUrl,
    actorType: user?.actorType,
    avatarColor: user?.avatarColor,
  };
}
