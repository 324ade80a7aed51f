// The one rule that turns the user's instance text into the base URL of every request.

const SCHEME = /^https?:\/\//i;
const LOCAL_NETWORK = /^(localhost|127\.|0\.0\.0\.0|192\.168\.|10\.)/;

/**
 * Bare local-network hosts get "http://", every other bare host "https://". Trailing "/"
 * are dropped so that appended paths never produce "//".
 */
export function normalizeInstanceUrl(text: string): string {
  let url = text;
  if (!SCHEME.test(url)) url = (LOCAL_NETWORK.test(url) ? 'http://' : 'https://') + url;
  return url.replace(/\/+$/, '');
}
