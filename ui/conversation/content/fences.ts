// A fence labelled "markdown" or "md" holds Markdown meant to be shown rendered,
// not as code: its body replaces the whole fence.
const MARKDOWN_FENCE = /```(?:markdown|md)\n([\s\S]*?)```/g;

export function openMarkdownFences(text: string): string {
  if (!text.includes('```')) return text;
  return text.replace(MARKDOWN_FENCE, (_m, body: string) => body);
}
