// OAuth 2 with PKCE against the instance: configuration discovery, token requests and the
// authorization URL. The browser sign-in that uses them lives in signIn.ts.
import { withTimeout } from '../api/boundedFetch';
import type { OAuthConfig } from '../api/types';
import { normalizeInstanceUrl } from './normalize';

export const TOKEN_REQUEST_TIMEOUT_MS = 30_000;
export const SCOPES = 'read write';
/** Redirect URI of a configuration that only serves a refresh. */
export const REFRESH_REDIRECT_URI = 'http://127.0.0.1:0/callback';

/** What the client needs to talk OAuth to one instance. */
export interface OAuthClientConfig {
  baseUrl: string;
  clientId: string;
  redirectUri: string;
  scopes: string;
}

/** The fields of a token endpoint answer the client uses. */
export interface TokenAnswer {
  access_token: string;
  refresh_token: string;
  created_at: number;
  expires_in: number;
}

/** A token request answered with an error status. */
export class OAuthTokenError extends Error {
  override readonly name = 'OAuthTokenError';
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export function refreshConfig(instanceUrl: string, clientId: string): OAuthClientConfig {
  return { baseUrl: normalizeInstanceUrl(instanceUrl), clientId, redirectUri: REFRESH_REDIRECT_URI, scopes: SCOPES };
}

/** Unauthenticated discovery of the instance's client identifier and real-time address. */
export async function fetchOAuthConfig(instanceText: string): Promise<OAuthConfig> {
  const response = await fetch(`${normalizeInstanceUrl(instanceText)}/velnix/api/v1/oauth_config`);
  if (!response.ok) throw new Error('Impossible de récupérer la configuration OAuth');
  return (await response.json()) as OAuthConfig;
}

async function postToken(
  config: OAuthClientConfig,
  body: Record<string, string>,
  failure: string,
): Promise<TokenAnswer> {
  return withTimeout(TOKEN_REQUEST_TIMEOUT_MS, async (signal) => {
    const response = await fetch(`${config.baseUrl}/oauth/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal,
    });
    if (!response.ok) throw new OAuthTokenError(response.status, `${failure}: ${response.status}`);
    return (await response.json()) as TokenAnswer;
  });
}

export function exchangeCode(config: OAuthClientConfig, code: string, codeVerifier: string): Promise<TokenAnswer> {
  return postToken(
    config,
    {
      grant_type: 'authorization_code',
      code,
      client_id: config.clientId,
      redirect_uri: config.redirectUri,
      code_verifier: codeVerifier,
    },
    'OAuth token exchange failed',
  );
}

export function refreshRequest(config: OAuthClientConfig, refreshToken: string): Promise<TokenAnswer> {
  return postToken(
    config,
    { grant_type: 'refresh_token', refresh_token: refreshToken, client_id: config.clientId },
    'Token refresh failed',
  );
}

export function authorizationUrl(config: OAuthClientConfig, codeChallenge: string, state: string): string {
  const query = new URLSearchParams();
  query.append('client_id', config.clientId);
  query.append('redirect_uri', config.redirectUri);
  query.append('response_type', 'code');
  query.append('scope', config.scopes);
  query.append('code_challenge', codeChallenge);
  query.append('code_challenge_method', 'S256');
  query.append('state', state);
  return `${config.baseUrl}/oauth/authorize?${query.toString()}`;
}
