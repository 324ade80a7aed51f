// Mention tokens of the message markup: "@[name](id)", "+[name](id)", "#[name](id)".

export type MentionKind = 'actor' | 'doc' | 'channel';

export const MENTION_KINDS: readonly MentionKind[] = ['actor', 'doc', 'channel'];

const SIGN: Record<MentionKind, string> = { actor: '@', doc: '+', channel: '#' };

const IDENTIFIER = /^[0-9a-f-]+$/;

/** Identifiers are lower-case hexadecimal digits and hyphens (UUIDs). */
export function isIdentifier(value: string): boolean {
  return IDENTIFIER.test(value);
}

export function mentionTagName(kind: MentionKind): string {
  return `mention-${kind}`;
}

export function mentionKindOfTag(tagName: string): MentionKind | null {
  switch (tagName.toLowerCase()) {
    case 'mention-actor':
      return 'actor';
    case 'mention-doc':
      return 'doc';
    case 'mention-channel':
      return 'channel';
    default:
      return null;
  }
}

function tokenPattern(kind: MentionKind): RegExp {
  const sign = SIGN[kind] === '+' ? '\\+' : SIGN[kind];
  return new RegExp(`${sign}\\[([^\\]]+)\\]\\(([0-9a-f-]+)\\)`, 'g');
}

const TOKEN_PATTERNS: Record<MentionKind, RegExp> = {
  actor: tokenPattern('actor'),
  doc: tokenPattern('doc'),
  channel: tokenPattern('channel'),
};

// Line feeds are encoded too, so that a name spanning lines cannot split the
// element across Markdown paragraphs.
const ATTRIBUTE_ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '"': '&quot;',
  "'": '&#39;',
  '<': '&lt;',
  '>': '&gt;',
  '\n': '&#10;',
  '\r': '&#13;',
};

export function escapeAttribute(value: string): string {
  return value.replace(/[&"'<>\n\r]/g, (c) => ATTRIBUTE_ESCAPES[c]);
}

function unescapeAttribute(value: string): string {
  return value.replace(/&(amp|quot|#39|lt|gt|#10|#13);/g, (_m, name: string) => {
    switch (name) {
      case 'amp':
        return '&';
      case 'quot':
        return '"';
      case '#39':
        return "'";
      case 'lt':
        return '<';
      case 'gt':
        return '>';
      case '#10':
        return '\n';
      default:
        return '\r';
    }
  });
}

export function mentionElementHtml(kind: MentionKind, name: string, id: string): string {
  const tag = mentionTagName(kind);
  return `<${tag} data-name="${escapeAttribute(name)}" data-id="${id}"></${tag}>`;
}

/** Replaces actor, then document, then channel tokens by empty mention elements. */
export function replaceMentionTokens(text: string): string {
  let result = text;
  for (const kind of MENTION_KINDS) {
    result = result.replace(TOKEN_PATTERNS[kind], (_m, name: string, id: string) =>
      mentionElementHtml(kind, name, id),
    );
  }
  return result;
}

/** An element exactly as replaceMentionTokens writes it. */
export const MENTION_ELEMENT =
  /<mention-(actor|doc|channel) data-name="([^"]*)" data-id="([0-9a-f-]+)"><\/mention-\1>/g;

/**
 * Code spans and blocks show what the author typed: turns the elements made by
 * replaceMentionTokens back into their tokens.
 */
export function restoreMentionTokens(code: string): string {
  if (!code.includes('<mention-')) return code;
  return code.replace(MENTION_ELEMENT, (_m, kind: MentionKind, name: string, id: string) => {
    return `${SIGN[kind]}[${unescapeAttribute(name)}](${id})`;
  });
}
