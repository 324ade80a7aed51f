const MAX_PREVIEW = 80;

/**
 * How the typed name will read as a channel address: lower case, only a–z, digits and
 * hyphens, blanks turned into single hyphens. Shown only; the name sent is the one typed.
 */
export function channelNamePreview(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9\s-]/g, '')
    .replace(/\s+/g, '-')
    .replace(/-+/g, '-')
    .slice(0, MAX_PREVIEW);
}
