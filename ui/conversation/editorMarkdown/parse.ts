// Message markup → editor content, read line by line.
import type { JSONContent } from '@tiptap/core';
import { parseInline } from './inline';

const FENCE = '```';
const ORDERED_ITEM = /^\d+\.\s/;
const HEADING = /^(#{1,6})\s(.+)$/;

function paragraph(text: string): JSONContent {
  const content = parseInline(text);
  return content.length > 0 ? { type: 'paragraph', content } : { type: 'paragraph' };
}

function listItem(text: string): JSONContent {
  return { type: 'listItem', content: [paragraph(text)] };
}

/** Takes the run of lines from `start` that pass `test`; answers the lines and the next index. */
function takeWhile(lines: string[], start: number, test: (line: string) => boolean): [string[], number] {
  let end = start;
  while (end < lines.length && test(lines[end])) end += 1;
  return [lines.slice(start, end), end];
}

function codeBlock(lines: string[], start: number): [JSONContent, number] {
  const language = lines[start].slice(FENCE.length).trim();
  const [code, end] = takeWhile(lines, start + 1, (line) => !line.startsWith(FENCE));
  const node: JSONContent = { type: 'codeBlock', attrs: { language: language || null } };
  const text = code.join('\n');
  if (code.length > 0 && text) node.content = [{ type: 'text', text }];
  // The closing fence is skipped when present; an unclosed fence takes every line.
  return [node, end < lines.length ? end + 1 : end];
}

/** The editor document (JSON form) for a markup text. */
export function parseMarkdown(markup: string): JSONContent {
  const lines = markup.split('\n');
  const content: JSONContent[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.startsWith(FENCE)) {
      const [node, next] = codeBlock(lines, i);
      content.push(node);
      i = next;
    } else if (line.startsWith('> ')) {
      const [quoted, next] = takeWhile(lines, i, (l) => l.startsWith('> '));
      content.push({ type: 'blockquote', content: quoted.map((l) => paragraph(l.slice(2))) });
      i = next;
    } else if (line.startsWith('- ')) {
      const [items, next] = takeWhile(lines, i, (l) => l.startsWith('- '));
      content.push({ type: 'bulletList', content: items.map((l) => listItem(l.slice(2))) });
      i = next;
    } else if (ORDERED_ITEM.test(line)) {
      const [items, next] = takeWhile(lines, i, (l) => ORDERED_ITEM.test(l));
      content.push({ type: 'orderedList', content: items.map((l) => listItem(l.replace(ORDERED_ITEM, ''))) });
      i = next;
    } else {
      const heading = HEADING.exec(line);
      if (heading) content.push({ type: 'heading', attrs: { level: heading[1].length }, content: parseInline(heading[2]) });
      else if (line === '---') content.push({ type: 'horizontalRule' });
      else content.push(paragraph(line));
      i += 1;
    }
  }
  return { type: 'doc', content };
}
