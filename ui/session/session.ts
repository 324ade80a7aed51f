// Session restore at start, token renewal (at restore, on unauthorized answers, and
// proactively before foreground refreshes) and sign-out.
import type { AuthStore } from '../api/authStore';
import { isApiError } from '../api/errors';
import { fetchOAuthConfig, OAuthTokenError, refreshConfig, refreshRequest, type OAuthClientConfig, type TokenAnswer } from './oauth';
import { fetchProfile } from './profile';
import { secureStore } from './secureStore';
import { runSignOutResets } from './sessionServices';

/** Restore renews tokens that expire within this many seconds. */
export const RESTORE_MARGIN_S = 60;
/** The proactive refresh renews tokens that expire within this many seconds. */
export const PROACTIVE_MARGIN_S = 300;

type TokenSaver = (answer: TokenAnswer) => Promise<void>;
const saveTokens: TokenSaver = (answer) => secureStore.saveTokens(answer);

function nowSeconds(): number {
  return Date.now() / 1000;
}

/** Whether an access token with this expiry needs renewing; unknown expiries do. */
export function isExpiring(expiresAt: unknown, now: number = nowSeconds(), margin: number = PROACTIVE_MARGIN_S): boolean {
  if (expiresAt === undefined || expiresAt === null || expiresAt === '') return true;
  const expiry = Number(expiresAt);
  if (!Number.isFinite(expiry)) return true;
  return now >= expiry - margin;
}

function isRejected(error: unknown): boolean {
  return error instanceof OAuthTokenError && error.status >= 400 && error.status <= 499;
}

/**
 * Renews the tokens with the store's refresh token. Answers the token answer once it is
 * in place, or nothing when the refresh token is absent or rejected (then signed out).
 * Transient failures (5xx, time-out, network) are passed on and keep the session.
 * An answer for a refresh token the store no longer holds (signed out meanwhile, or
 * already replaced by another refresh) is dropped.
 */
export async function sessionRefresh(
  config: OAuthClientConfig,
  authStore: AuthStore,
  save: TokenSaver = saveTokens,
): Promise<TokenAnswer | null> {
  const sent = authStore.getState().refreshToken;
  if (!sent) return null;
  let answer: TokenAnswer;
  try {
    answer = await refreshRequest(config, sent);
  } catch (error) {
    if (!isRejected(error)) throw error;
    // A rejection of a token that was already replaced says nothing about the session.
    if (authStore.getState().refreshToken === sent) authStore.getState().logout();
    return null;
  }
  if (!authStore.getState().replaceTokens(sent, answer.access_token, answer.refresh_token)) return null;
  await save(answer);
  return answer;
}

/**
 * The signed-in shell's refresh operation. True when a usable new access token is in
 * place (ours, or one a concurrent refresh stored); false when the session is rejected.
 * Transient failures are passed on so the request layer keeps the session.
 */
export async function refreshThroughStoredClient(authStore: AuthStore, instanceUrl: string): Promise<boolean> {
  const clientId = await secureStore.loadClientId();
  if (!clientId) return false;
  const sent = authStore.getState().refreshToken;
  const answer = await sessionRefresh(refreshConfig(instanceUrl, clientId), authStore);
  if (answer) return true;
  const state = authStore.getState();
  return Boolean(sent) && state.isAuthenticated() && state.refreshToken !== sent;
}

/**
 * Renews the access token when it is about to expire. `refresh` runs the renewal; the
 * shell passes its request layer's shared refresh slot so only one refresh runs at a time.
 * Never fails.
 */
export async function proactiveRefresh(authStore: AuthStore, refresh?: () => Promise<boolean>): Promise<boolean> {
  try {
    if (!authStore.getState().isAuthenticated()) return false;
    const record = await secureStore.loadTokens();
    if (!record || !isExpiring(record.expiresAt)) return false;
    const instanceUrl = await secureStore.loadInstanceUrl();
    if (!instanceUrl) return false;
    return await (refresh ? refresh() : refreshThroughStoredClient(authStore, instanceUrl));
  } catch {
    return false;
  }
}

/** Clears the session in memory and in storage, and empties the per-user stores. */
export async function signOut(authStore: AuthStore): Promise<void> {
  authStore.getState().logout();
  runSignOutResets();
  await secureStore.clearTokens();
}

export interface RestoreHooks {
  /** Runs just before the stored tokens, which belong to the restored instance, go into the auth store. */
  beforeTokens?: () => void;
}

/** Puts the stored session back in place at start. True when signed in with a profile. */
export async function restoreSession(authStore: AuthStore, instanceUrl: string, hooks: RestoreHooks = {}): Promise<boolean> {
  const record = await secureStore.loadTokens();
  if (!record) {
    console.log('[restoreSession] no stored tokens');
    return false;
  }

  let clientId = await secureStore.loadClientId();
  if (!clientId) {
    console.log('[restoreSession] clientId missing, re-fetching from server');
    try {
      clientId = (await fetchOAuthConfig(instanceUrl)).clientId;
      await secureStore.saveClientId(clientId);
    } catch (error) {
      console.warn('[restoreSession] failed to fetch OAuth config', error);
      return false;
    }
  }

  const config = refreshConfig(instanceUrl, clientId);
  // A sign-in that completed while the restore was waiting owns the session now.
  if (authStore.getState().isAuthenticated()) return false;
  hooks.beforeTokens?.();
  authStore.getState().setTokens(record.accessToken, record.refreshToken);
  // A restore that ends late must not sign out a session started since (a new sign-in).
  let held = record.refreshToken;
  const signOutIfHeld = () => {
    if (authStore.getState().refreshToken === held) authStore.getState().logout();
  };
  if (typeof record.expiresAt === 'number' && nowSeconds() > record.expiresAt - RESTORE_MARGIN_S) {
    let answer: TokenAnswer | null;
    try {
      answer = await sessionRefresh(config, authStore);
    } catch (error) {
      console.warn('[restoreSession] refresh failed', error);
      signOutIfHeld();
      return false;
    }
    if (!answer) {
      signOutIfHeld();
      if (!authStore.getState().isAuthenticated()) await secureStore.clearTokens();
      return false;
    }
    held = answer.refresh_token;
  }

  try {
    const user = await fetchProfile(
      config.baseUrl,
      async () => authStore.getState().accessToken,
      () => {
        signOutIfHeld();
        if (!authStore.getState().isAuthenticated()) void secureStore.clearTokens();
      },
    );
    // Signed out, or another session in place, while the profile was on its way.
    if (authStore.getState().refreshToken !== held) return false;
    authStore.getState().setUser(user);
    return true;
  } catch (error) {
    const owned = authStore.getState().refreshToken === held;
    signOutIfHeld();
    if (owned && isApiError(error) && error.status === 401) await secureStore.clearTokens();
    return false;
  }
}
