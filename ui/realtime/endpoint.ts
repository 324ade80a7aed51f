// Where the shell's transport connects: "/cable" on the instance, or the `cableUrl` that
// the instance announces in its OAuth configuration.
import { isRecord } from './events';

export const OAUTH_CONFIG_PATH = '/velnix/api/v1/oauth_config';
/** The configuration request is bounded: a silent instance must not keep the socket closed. */
export const OAUTH_CONFIG_TIMEOUT_MS = 30000;

function toWs(url: string): string {
  return url.replace(/^http/, 'ws');
}

export function defaultCableEndpoint(baseUrl: string): string {
  return `${toWs(baseUrl)}/cable`;
}

/** A ws/wss URL is used unchanged; anything else is a path on the instance. */
export function cableEndpointFrom(baseUrl: string, cableUrl: string | null | undefined): string {
  if (!cableUrl) return defaultCableEndpoint(baseUrl);
  if (/^wss?:\/\//.test(cableUrl)) return cableUrl;
  return toWs(baseUrl) + (cableUrl.startsWith('/') ? '' : '/') + cableUrl;
}

/**
 * Asks the instance for its real-time address; any failure gives the default endpoint.
 * The whole exchange, body included, is bounded: an instance that answers its headers
 * and then stalls must not keep the socket closed.
 */
export async function resolveCableEndpoint(
  baseUrl: string,
  fetchConfig: (url: string, signal: AbortSignal) => Promise<Response> = (url, signal) => fetch(url, { signal }),
  timeoutMs: number = OAUTH_CONFIG_TIMEOUT_MS,
): Promise<string> {
  const fallback = defaultCableEndpoint(baseUrl);
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<string>((resolve) => {
    timer = setTimeout(() => {
      controller.abort();
      resolve(fallback);
    }, timeoutMs);
  });
  const asked = (async () => {
    try {
      const response = await fetchConfig(baseUrl + OAUTH_CONFIG_PATH, controller.signal);
      if (!response.ok) return fallback;
      const config: unknown = await response.json();
      const cableUrl = isRecord(config) && typeof config.cableUrl === 'string' ? config.cableUrl : '';
      return cableEndpointFrom(baseUrl, cableUrl);
    } catch {
      return fallback;
    }
  })();
  try {
    return await Promise.race([asked, expired]);
  } finally {
    clearTimeout(timer);
  }
}
