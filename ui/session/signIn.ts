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

/** The completion of an attempt that was cancelled or replaced while it ran. */
export class SignInAbandonedError extends Error {
  constructor() {
    super('sign-in attempt abandoned');
  }
}

export interface CompletionHooks {
  /** False once the attempt was cancelled or replaced: its late answers change nothing. */
  isWanted?: () => boolean;
  /** Runs just before the new tokens go into the auth store. */
  beforeTokens?: () => void;
  /** Undoes the stored tokens of an attempt cancelled while they were being saved. */
  onAbandonedAfterSave?: () => Promise<void>;
}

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
  hooks: CompletionHooks = {},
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
      if (hooks.isWanted && !hooks.isWanted()) throw new SignInAbandonedError();
      // Stored before the shell can show: a window closed or killed once it is drawn
      // restores this session at the next start.
      await saveTokens(answer);
      if (hooks.isWanted && !hooks.isWanted()) {
        await hooks.onAbandonedAfterSave?.();
        throw new SignInAbandonedError();
      }
      hooks.beforeTokens?.();
      authStore.getState().setTokens(answer.access_token, answer.refresh_token);
      const user = await fetchProfile(config.baseUrl, async () => answer.access_token);
      authStore.getState().setUser(user);
      return answer;
    },
  };
}

// ---- the page-wide attempt ---------------------------------------------------------------

/** One browser sign-in, from its start until it is cancelled, replaced or completed. */
interface Attempt {
  cancelled: boolean;
  /** Set once polling runs. */
  state: string | null;
  /** Receives a captured callback URL of this attempt. */
  receive: ((callbackUrl: string) => void) | null;
  stopPolling: () => void;
}

// Only one attempt is current; every other one has been cancelled.
let current: Attempt | null = null;

function isCurrent(attempt: Attempt): boolean {
  return current === attempt && !attempt.cancelled;
}

/** Stops the latest attempt, also while it is still starting; the loopback listener stays. */
export function cancelSignIn(): void {
  if (current) {
    current.cancelled = true;
    current.stopPolling();
  }
  current = null;
}

/**
 * The host hands a captured URL to one poll only, and that poll may belong to an attempt
 * cancelled while it was on its way: the URL goes to whichever attempt it belongs to now.
 */
function deliverCallback(callbackUrl: string): void {
  const attempt = current;
  if (!attempt?.receive || !attempt.state) {
    console.warn('[oauth-poll] ignored a callback no sign-in is waiting for');
    return;
  }
  // A listener of an earlier attempt can still deliver; its state is not ours.
  if (isForeignCallback(callbackUrl, attempt.state)) {
    console.warn('[oauth-poll] ignored a callback of another sign-in attempt');
    return;
  }
  attempt.receive(callbackUrl);
}

export interface SignInCallbacks {
  /** The callback arrived but the sign-in could not be completed (already signed out). */
  onFailed?: (error: unknown) => void;
  /** Runs just before this sign-in's tokens go into the auth store. */
  beforeTokens?: () => void;
}

/**
 * Starts a sign-in for the (already trimmed) instance text, cancelling any earlier one.
 * Answers true once the system browser has been asked to open the authorization page;
 * false when this attempt was cancelled or replaced while starting (nothing then remains
 * of it, and its failures are not reported). The rest happens while polling.
 */
export async function startBrowserSignIn(
  authStore: AuthStore,
  instanceText: string,
  callbacks: SignInCallbacks = {},
): Promise<boolean> {
  cancelSignIn();
  const attempt: Attempt = { cancelled: false, state: null, receive: null, stopPolling: () => {} };
  current = attempt;
  const wanted = () => isCurrent(attempt);

  try {
    const instanceConfig = await fetchOAuthConfig(instanceText);
    if (!wanted()) return false;
    const baseUrl = normalizeInstanceUrl(instanceText);
    const port = await oauthListener.start();
    if (!wanted()) return false;
    const config: OAuthClientConfig = {
      baseUrl,
      clientId: instanceConfig.clientId,
      redirectUri: `http://127.0.0.1:${port}/callback`,
      scopes: SCOPES,
    };
    let tokensPlaced = false;
    const saveSession = (tokens: TokenAnswer) => secureStore.saveSession({ instanceUrl: instanceText, clientId: config.clientId, tokens });
    const authorization = await beginAuthorization(config, authStore, saveSession, {
      isWanted: wanted,
      beforeTokens: () => {
        tokensPlaced = true;
        callbacks.beforeTokens?.();
      },
      // Unless another sign-in has completed meanwhile: the stored session is its own then.
      onAbandonedAfterSave: async () => {
        if (!authStore.getState().isAuthenticated()) await secureStore.clearTokens();
      },
    });
    if (!wanted()) return false;

    const finish = async (callbackUrl: string) => {
      try {
        await authorization.complete(callbackUrl);
        await secureStore.rememberServer(instanceText);
      } catch (error) {
        // Cancelled before its tokens arrived: nothing of this attempt is left to undo.
        if (!tokensPlaced && !wanted()) return;
        console.error('OAuth callback failed:', error);
        authStore.getState().logout();
        await secureStore.clearTokens();
        if (wanted()) callbacks.onFailed?.(error);
      }
    };

    const poll = async () => {
      if (!wanted() || !attempt.receive) {
        attempt.stopPolling();
        return;
      }
      let callbackUrl: string;
      try {
        callbackUrl = await oauthListener.poll();
      } catch (error) {
        console.error('[oauth-poll] error:', error);
        return;
      }
      if (callbackUrl) deliverCallback(callbackUrl);
    };

    const timer = setInterval(() => void poll(), POLL_INTERVAL_MS);
    attempt.state = authorization.state;
    attempt.stopPolling = () => clearInterval(timer);
    attempt.receive = (callbackUrl) => {
      // The completion runs once: later deliveries find no receiver.
      attempt.receive = null;
      attempt.stopPolling();
      void finish(callbackUrl);
    };
    await shell.open(authorization.url);
    return wanted();
  } catch (error) {
    if (!wanted()) return false;
    throw error;
  }
}
