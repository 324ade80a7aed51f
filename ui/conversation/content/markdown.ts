import { Marked, type Tokens } from 'marked';
import { applyEmojiShortcuts } from './emoji';
import { restoreMentionTokens } from './mentions';

const HTML_ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

// Leaves entities that are already written (&amp;, &#58; …) alone, as the
// parser's own text output does.
function escapeTextRun(text: string): string {
  return text.replace(/&(?!#?\w+;)|[<>"']/g, (c) => HTML_ESCAPES[c]);
}

const markdown = new Marked({
  gfm: true,
  breaks: true,
  async: false,
  renderer: {
    // Destination and label exactly as written; the sanitizer judges the address.
    link(token: Tokens.Link): string {
      return `<a href="${escapeHtml(token.href)}" target="_blank" rel="noopener noreferrer">${escapeHtml(
        token.text,
      )}</a>`;
    },
    text(token: Tokens.Text | Tokens.Escape): string | false {
      if (token.type !== 'text') return false;
      if ('tokens' in token && token.tokens) return false;
      if (token.escaped) return false;
      return escapeTextRun(applyEmojiShortcuts(token.text));
    },
    codespan(token: Tokens.Codespan): string {
      return `<code>${escapeHtml(restoreMentionTokens(token.text))}</code>`;
    },
    code(token: Tokens.Code): string {
      const lang = (token.lang ?? '').match(/^\S*/)?.[0] ?? '';
      const body = escapeHtml(restoreMentionTokens(token.text.replace(/\n$/, ''))) + '\n';
      const langClass = lang ? ` class="language-${escapeHtml(lang)}"` : '';
      return `<pre><code${langClass}>${body}</code></pre>\n`;
    },
  },
});

/** Markdown (GitHub-flavoured, line breaks on) to unsanitised HTML. */
export function markdownToHtml(text: string): string {
  return markdown.parse(text, { async: false });
}
