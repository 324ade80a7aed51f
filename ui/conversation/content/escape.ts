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
export function escapeTextRun(text: string): string {
  return text.replace(/&(?!#?\w+;)|[<>"']/g, (c) => HTML_ESCAPES[c]);
}
