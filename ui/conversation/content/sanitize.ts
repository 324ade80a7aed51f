import createDOMPurify, { type Config } from 'dompurify';

export const ALLOWED_TAGS = [
  'div', 'p', 'br', 'strong', 'b', 'em', 'i', 'u', 's', 'del', 'ul', 'ol', 'li',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'code', 'pre', 'a', 'hr', 'span',
  'table', 'thead', 'tbody', 'tr', 'th', 'td',
  'mention-actor', 'mention-doc', 'mention-channel',
];

export const ALLOWED_ATTR = ['href', 'target', 'rel', 'class', 'data-name', 'data-id'];

const CONFIG: Config & { RETURN_DOM: true } = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  // Only the listed attributes: no other data-* or aria-* ones.
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  KEEP_CONTENT: true,
  // The parsed tree itself: it is only read, so it need not be imported into the page's document.
  RETURN_DOM: true,
};

// An instance of our own, configured once: other users of the sanitizer keep
// theirs, and no call pays for parsing the configuration again.
let purifier: ReturnType<typeof createDOMPurify> | null = null;

function configuredPurifier(): ReturnType<typeof createDOMPurify> {
  if (!purifier) {
    purifier = createDOMPurify(window);
    purifier.setConfig(CONFIG);
  }
  return purifier;
}

/** The sanitised markup: a detached element whose children are the message's nodes. */
export function sanitizeToTree(html: string): Node {
  const tree = configuredPurifier().sanitize(html) as unknown as Node | null;
  return tree ?? document.createDocumentFragment();
}
