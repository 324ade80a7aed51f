// The agent's markup for prepared replies (<reponse>…</reponse>) and copy addresses
// (<copie>…</copie>), and the address lists of deliveries.

/** Addresses from a string or a list of strings, split at commas, semicolons and line feeds. */
export function parseRecipients(value: unknown): string[] {
  const items = typeof value === 'string' ? [value] : Array.isArray(value) ? value : [];
  const addresses: string[] = [];
  for (const item of items) {
    if (typeof item !== 'string') continue;
    for (const piece of item.split(/[,;\n]+/)) {
      const address = piece.trim();
      if (address) addresses.push(address);
    }
  }
  return addresses;
}

export interface ReplyTags {
  /** The text without the tag pairs (trimmed), or the text unchanged when there were none. */
  readonly summary: string;
  readonly replies: readonly string[];
  readonly copies: readonly string[];
  readonly found: boolean;
}

// The closing tag repeats the opening name; the shortest inner text wins.
const TAG_PAIR = /<(reponse|copie)>([\s\S]*?)<\/\1>/gi;

// Most texts have no tags: they share one empty list instead of two each.
const NONE: readonly string[] = Object.freeze([]);

export function parseReplyTags(text: string): ReplyTags {
  const replies: string[] = [];
  const copies: string[] = [];
  let found = false;
  const stripped = text.replace(TAG_PAIR, (_pair, name: string, inner: string) => {
    found = true;
    if (name.toLowerCase() === 'reponse') {
      const reply = inner.trim();
      // An empty pair prepares nothing worth showing.
      if (reply) replies.push(reply);
    } else {
      copies.push(...parseRecipients(inner));
    }
    return '';
  });
  return {
    summary: found ? stripped.trim() : text,
    replies: replies.length > 0 ? replies : NONE,
    copies: copies.length > 0 ? copies : NONE,
    found,
  };
}
