import { Lexer, Marked, type Tokens } from 'marked';
import { applyEmojiShortcuts } from './emoji';
import { escapeHtml, escapeTextRun } from './escape';
import { lexWithBudget } from './meteredLexer';
import { restoreMentionTokens } from './mentions';

export { escapeHtml } from './escape';

/** The parser with our renderer; `budgeted` false only to compare against the unbounded lexer. */
export function createMarkdown({ budgeted = true }: { budgeted?: boolean } = {}): Marked {
  return new Marked({
    gfm: true,
    breaks: true,
    async: false,
    hooks: {
      provideLexer: (block?: boolean) => (block === false ? Lexer.lexInline : budgeted ? lexWithBudget : Lexer.lex),
    },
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
}

const markdown = createMarkdown();

/** Markdown (GitHub-flavoured, line breaks on) to unsanitised HTML. */
export function markdownToHtml(text: string): string {
  return markdown.parse(text, { async: false });
}
