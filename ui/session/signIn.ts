// Browser sign-in: the authorization page opens in the system browser, the host's loopback
// listener catches the redirect, and polling the host brings the callback back here.
import { oauthListener, shell } from '../bridge';
import type { AuthStore } from '../api/authStore';
import { normalizeInstanceUrl } from './normalize';
import {
  SCOPES,
  authorizationUrl,
  exchangeCode,
  fetchOAuthConfig,
  type OAuthClientConfig,
  type TokenAnswer,
} from './oauth';
import { codeChallengeFor, createCodeVerifier, createState } from './pkce';
import { fetchProfile } from './profile';
import { secureStore } from './secureStore';

export const POLL_INTERVAL_MS = 500;

export class OAuthCallbackError extends Error {}

export interface Authorization {
  url: string;
  state: string;
  /** Finishes the sign-in from the captured callback URL. */
  complete(callbackUrl: string): Promise<TokenAnswer>;
}

type TokenSaver = (answer: TokenAnswer) => Promise<void>;

/** True for a well-formed callback URL whose `state` is not the given one. */
export function isForeignCallback(callbackUrl: string, state: string): boolean {
  try {
    return new URL(callbackUrl).searchParams.get('state') !== state;
  } catch {
    return false;
  }
}

export async function beginAuthorization(
  config: OAuthClientConfig,
  authStore: AuthStore,
  saveTokens: TokenSaver,
): Promise<Authorization> {
  const verifier = createCodeVerifier();
  const challenge = await codeChallengeFor(verifier);
  const state = createState();
  return {
    url: authorizationUrl(config, challenge, state),
    state,
    async complete(callbackUrl) {
      const query = new URL(callbackUrl).searchParams;
      if (query.get('state') !== state) throw new OAuthCallbackError('OAuth state mismatch');
      const code = query.get('code');
      if (!code) throw new OAuthCallbackError('No authorization code in callback');
      const answer = await exchangeCode(config, code, verifier);
      authStore.getState().setTokens(answer.access_token, answer.refresh_token);
      await saveTokens(answer);
      const user = await fetchProfile(config.baseUrl, async () => answer.access_token);
      authStore.getState().setUser(user);
      return answer;
    },
  };
}

// ---- the page-wide attempt ---------------------------------------------------------------

let cancelSlot: (() => void) | null = null;

/** Stops the polling of the latest attempt; the loopback listener stays. */
export function cancelSignIn(): void {
  cancelSlot?.();
  cancelSlot = null;
}

export interface SignInCallbacks {
  /** The callback arrived but the sign-in could not be completed (already signed out). */
  onFailed?: (error: unknown) => void;
}

/**
 * Starts a sign-in for the (already trimmed) instance text. Completes once the system
 * browser has been asked to open the authorization page; the rest happens while polling.
 */
export async function startBrowserSignIn(
  authStore: AuthStore,
  instanceText: string,
  callbacks: SignInCallbacks = {},
): Promise<void> {
  cancelSignIn();
  const instanceConfig = await fetchOAuthConfig(instanceText);
  const baseUrl = normalizeInstanceUrl(instanceText);
  const port = await oauthListener.start();
  const config: OAuthClientConfig = {
    baseUrl,
    clientId: instanceConfig.clientId,
    redirectUri: `http://127.0.0.1:${port}/callback`,
    scopes: SCOPES,
  };
  const authorization = await beginAuthorization(config, authStore, (answer) => secureStore.saveTokens(answer));

  let done = false;
  const stop = () => {
    done = true;
    clearInterval(timer);
  };

  const finish = async (callbackUrl: string) => {
    try {
      await authorization.complete(callbackUrl);
      await secureStore.saveInstanceUrl(instanceText);
      await secureStore.saveClientId(config.clientId);
      await secureStore.rememberServer(instanceText);
    } catch (error) {
      console.error('OAuth callback failed:', error);
      authStore.getState().logout();
      await secureStore.clearTokens();
      callbacks.onFailed?.(error);
    }
  };

  const poll = async () => {
    if (done) {
      clearInterval(timer);
      return;
    }
    let callbackUrl: string;
    try {
      callbackUrl = await oauthListener.poll();
    } catch (error) {
      console.error('[oauth-poll] error:', error);
      return;
    }
    if (!callbackUrl || done) return;
    // A listener of an earlier attempt can still deliver; its state is not ours.
    if (isForeignCallback(callbackUrl, authorization.state)) {
      console.warn('[oauth-poll] ignored a callback of another sign-in attempt');
      return;
    }
    stop();
    await finish(callbackUrl);
  };

  const timer = setInterval(() => void poll(), POLL_INTERVAL_MS);
  cancelSlot = stop;
  await shell.open(authorization.url);
}
