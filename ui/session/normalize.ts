// The one rule that turns the user's instance text into the base URL of every request.

const SCHEME = /^https?:\/\//i;
const LOCAL_NETWORK = /^(localhost|127\.|0\.0\.0\.0|192\.168\.|10\.)/;
const SCHEME_AND_AUTHORITY = /^(https?:\/\/)([^/?#]*)/i;

/**
 * Scheme and host name are case-insensitive, but the host only lets the browser open
 * addresses whose scheme is written in lower case: write both in lower case. User
 * information before "@" and the path keep their case.
 */
function lowerCaseSchemeAndHost(url: string): string {
  return url.replace(
    SCHEME_AND_AUTHORITY,
    (_match, scheme: string, authority: string) =>
      scheme.toLowerCase() + authority.replace(/[^@]*$/, (host) => host.toLowerCase()),
  );
}

/**
 * Bare local-network hosts get "http://", every other bare host "https://". Trailing "/"
 * are dropped so that appended paths never produce "//".
 */
export function normalizeInstanceUrl(text: string): string {
  let url = text;
  if (!SCHEME.test(url)) url = (LOCAL_NETWORK.test(url.toLowerCase()) ? 'http://' : 'https://') + url;
  return lowerCaseSchemeAndHost(url).replace(/\/+$/, '');
}
