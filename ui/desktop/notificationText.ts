// What a native notification says about a message: who wrote it, whether it names the
// user, and its text without markup.

/** A mention of a person, a document or a channel: "@[Label](id)", "+[…](…)", "#[…](…)". */
const MENTION_TOKEN = /[@+#]\[([^\]]+)\]\([a-f0-9-]+\)/g;
const MARKUP_CHARACTERS = /[*_~`#>[\]()]/g;

export const BODY_LENGTH = 120;
export const FALLBACK_TEXT = 'Nouveau message';
const MENTION_SUFFIX = ' vous a mentionné';

/** Whether the content holds a mention token that ends with the user's identifier. */
export function mentionsUser(content: string | null | undefined, userId: string | null | undefined): boolean {
  if (!content || !userId) return false;
  return content.includes(`](${userId})`);
}

/** Mentions become "@Label", markup characters go, whitespace is folded; at most `limit` characters. */
export function cleanedText(content: string | null | undefined, limit = BODY_LENGTH): string {
  const text = (content ?? '')
    .replace(MENTION_TOKEN, (_token, label: string) => `@${label}`)
    .replace(MARKUP_CHARACTERS, '')
    .replace(/\s+/g, ' ')
    .trim();
  // Counted in characters, not UTF-16 units, so an emoji is never cut in half.
  const characters = Array.from(text);
  return characters.length > limit ? characters.slice(0, limit).join('') : text;
}

export interface NotificationText {
  title: string;
  body: string;
}

export function messageNotification(
  senderName: string | null | undefined,
  content: string | null | undefined,
  userId: string | null | undefined,
): NotificationText {
  const title = (senderName || FALLBACK_TEXT) + (mentionsUser(content, userId) ? MENTION_SUFFIX : '');
  return { title, body: cleanedText(content) || FALLBACK_TEXT };
}
