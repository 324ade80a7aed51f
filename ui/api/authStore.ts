import { create } from 'zustand';
import type { UserProfile } from './types';

export interface AuthState {
  user: UserProfile | null;
  accessToken: string | null;
  refreshToken: string | null;
  setTokens: (accessToken: string | null, refreshToken: string | null) => void;
  /**
   * Stores refreshed tokens only while the store still holds `previousRefreshToken`.
   * A refresh answer that arrives after sign-out, or after another refresh already
   * replaced the token it was made with, must not bring that session back.
   * Answers whether the tokens were stored.
   */
  replaceTokens: (previousRefreshToken: string, accessToken: string, refreshToken: string) => boolean;
  setUser: (user: UserProfile | null) => void;
  logout: () => void;
  isAuthenticated: () => boolean;
}

/** The one session of the page: the signed-in user and its tokens. */
export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  accessToken: null,
  refreshToken: null,
  setTokens: (accessToken, refreshToken) => set({ accessToken, refreshToken }),
  replaceTokens: (previousRefreshToken, accessToken, refreshToken) => {
    const held = get().refreshToken;
    if (!held || held !== previousRefreshToken) return false;
    set({ accessToken, refreshToken });
    return true;
  },
  setUser: (user) => set({ user }),
  logout: () => set({ user: null, accessToken: null, refreshToken: null }),
  isAuthenticated: () => {
    const token = get().accessToken;
    return typeof token === 'string' && token.length > 0;
  },
}));

export type AuthStore = typeof useAuthStore;
