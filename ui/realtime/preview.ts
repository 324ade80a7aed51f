// One-line preview of a message for a channel's last-message line.

const MENTION_TOKEN = /[@+#]\[([^\]]*)\]\([0-9a-f-]+\)/g;
const MARKUP_CHARS = /[*_~`#>]/g;
const PREVIEW_LIMIT = 80;

export function messagePreviewText(content: string | null | undefined): string {
  const text = (content ?? '')
    .replace(MENTION_TOKEN, '$1')
    .replace(MARKUP_CHARS, '')
    .replace(/\s+/g, ' ')
    .trim();
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_LIMIT - 1)}…` : text;
}
