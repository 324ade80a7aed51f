const ABSOLUTE = /^(https?:|data:|blob:)/;

/** Turns a relative avatar or attachment address into one on the instance. */
export function resolveUrl(url: string | null | undefined, instanceUrl: string | null | undefined): string {
  const value = url ?? '';
  if (!value || ABSOLUTE.test(value) || !instanceUrl) return value;
  return `${instanceUrl.replace(/\/+$/, '')}/${value.replace(/^\/+/, '')}`;
}
