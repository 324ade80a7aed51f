import { createElement, type ReactNode } from 'react';
import { openMarkdownFences } from './fences';
import { markdownToHtml } from './markdown';
import { markupToReact } from './markupToReact';
import { replaceMentionTokens } from './mentions';
import { sanitizeToTree } from './sanitize';

/** The sanitised HTML of a message text, before chips are made. */
export function contentToSafeTree(content: string): Node {
  const withMentions = replaceMentionTokens(content);
  const opened = openMarkdownFences(withMentions);
  return sanitizeToTree(markdownToHtml(opened));
}

// A text the parser cannot handle (deep nesting exhausts its stack) is shown
// as written rather than taking the whole message list down with it.
function renderSafely(content: string): ReactNode[] {
  try {
    return markupToReact(contentToSafeTree(content));
  } catch {
    return [createElement('p', { key: 0, className: 'whitespace-pre-wrap' }, content)];
  }
}

// Many bodies are drawn at once and redrawn often: each text is rendered once.
// Bounded so that a long session does not keep every text it ever showed.
const CACHE_LIMIT = 2000;
const cache = new Map<string, ReactNode[]>();

export function renderContent(content: string): ReactNode[] {
  const hit = cache.get(content);
  if (hit) {
    cache.delete(content);
    cache.set(content, hit);
    return hit;
  }
  const rendered = renderSafely(content);
  cache.set(content, rendered);
  if (cache.size > CACHE_LIMIT) {
    const oldest = cache.keys().next().value;
    if (oldest !== undefined) cache.delete(oldest);
  }
  return rendered;
}

export function clearRenderCache(): void {
  cache.clear();
}
