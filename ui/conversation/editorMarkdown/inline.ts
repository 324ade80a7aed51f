// Inline content of one markup line → editor text runs and chips.
import type { JSONContent } from '@tiptap/core';
import { NODE_OF_SIGN } from './nodeNames';

// Same grammar as the message renderer: sign, name without "]", identifier of hex digits and hyphens.
const MENTION_TOKEN = /([@+#])\[([^\]]+)\]\(([0-9a-f-]+)\)/g;

interface Form {
  open: string;
  close: string;
  mark: string;
  /** Characters the enclosed text may not hold. */
  forbidden?: string;
}

// Priority at each place: the first form that closes wins.
const FORMS: Form[] = [
  { open: '**', close: '**', mark: 'bold' },
  { open: '*', close: '*', mark: 'italic' },
  { open: '~~', close: '~~', mark: 'strike' },
  { open: '`', close: '`', mark: 'code', forbidden: '`' },
  { open: '__', close: '__', mark: 'underline' },
];

function textRun(text: string, mark?: JSONContent['marks']): JSONContent {
  return mark ? { type: 'text', text, marks: mark } : { type: 'text', text };
}

/** The shortest non-empty enclosed text of `form` starting at `at`, or null. */
function matchForm(line: string, at: number, form: Form): { inner: string; end: number } | null {
  if (!line.startsWith(form.open, at)) return null;
  const start = at + form.open.length;
  const close = line.indexOf(form.close, start + 1);
  if (close < 0) return null;
  const inner = line.slice(start, close);
  if (form.forbidden && inner.includes(form.forbidden)) return null;
  return { inner, end: close + form.close.length };
}

const LINK = /^\[([^\]]*)\]\(([^)]*)\)/;

function scanMarks(text: string, out: JSONContent[]): void {
  let plain = '';
  const flush = () => {
    if (plain) out.push(textRun(plain));
    plain = '';
  };
  let i = 0;
  while (i < text.length) {
    let matched = false;
    for (const form of FORMS) {
      const found = matchForm(text, i, form);
      if (!found) continue;
      flush();
      out.push(textRun(found.inner, [{ type: form.mark }]));
      i = found.end;
      matched = true;
      break;
    }
    if (matched) continue;
    if (text[i] === '[') {
      const link = LINK.exec(text.slice(i));
      if (link && link[1]) {
        flush();
        out.push(textRun(link[1], [{ type: 'link', attrs: { href: link[2] } }]));
        i += link[0].length;
        continue;
      }
    }
    plain += text[i];
    i += 1;
  }
  flush();
}

/** Editor inline nodes for one line of markup. */
export function parseInline(line: string): JSONContent[] {
  const out: JSONContent[] = [];
  let last = 0;
  for (const token of line.matchAll(MENTION_TOKEN)) {
    const at = token.index ?? 0;
    scanMarks(line.slice(last, at), out);
    out.push({ type: NODE_OF_SIGN[token[1]], attrs: { id: token[3], label: token[2] } });
    last = at + token[0].length;
  }
  scanMarks(line.slice(last), out);
  return out;
}
