// Editor content → message markup (Markdown with mention tokens).
import type { JSONContent } from '@tiptap/core';
import { MENTION_SIGNS } from './nodeNames';

type Mark = NonNullable<JSONContent['marks']>[number];

/** Innermost first; inline code never combines with another mark. */
const MARK_ORDER = ['link', 'bold', 'italic', 'strike', 'underline'] as const;

function wrapMark(text: string, mark: Mark): string {
  switch (mark.type) {
    case 'link': {
      const href = typeof mark.attrs?.href === 'string' ? mark.attrs.href : '';
      return href ? `[${text}](${href})` : text;
    }
    case 'bold':
      return `**${text}**`;
    case 'italic':
      return `*${text}*`;
    case 'strike':
      return `~~${text}~~`;
    case 'underline':
      return `__${text}__`;
    default:
      return text;
  }
}

function serializeText(node: JSONContent): string {
  const text = node.text ?? '';
  const marks = node.marks ?? [];
  if (marks.some((mark) => mark.type === 'code')) return `\`${text}\``;
  let out = text;
  for (const type of MARK_ORDER) {
    const mark = marks.find((candidate) => candidate.type === type);
    if (mark) out = wrapMark(out, mark);
  }
  return out;
}

function attrText(node: JSONContent, name: string): string {
  const value = node.attrs?.[name];
  return value === null || value === undefined ? '' : String(value);
}

/**
 * A "]" would end the token early and a line feed would split it, so the renderer would
 * show the raw token instead of a chip; both are kept out of the written label.
 */
export function tokenLabel(label: string): string {
  return label.replace(/\]/g, '').replace(/[\r\n]+/g, ' ');
}

function children(node: JSONContent): JSONContent[] {
  return node.content ?? [];
}

function blocks(node: JSONContent): string {
  return children(node).map(serializeNode).join('\n');
}

function inline(node: JSONContent): string {
  return children(node).map(serializeNode).join('');
}

function serializeNode(node: JSONContent): string {
  const sign = MENTION_SIGNS[node.type ?? ''];
  if (sign) return `${sign}[${tokenLabel(attrText(node, 'label'))}](${attrText(node, 'id')})`;
  switch (node.type) {
    case 'doc':
      return blocks(node);
    case 'paragraph':
      return inline(node);
    case 'text':
      return serializeText(node);
    case 'hardBreak':
      return '\n';
    case 'heading': {
      const level = Math.min(6, Math.max(1, Number(node.attrs?.level) || 1));
      return `${'#'.repeat(level)} ${inline(node)}`;
    }
    case 'blockquote':
      return blocks(node)
        .split('\n')
        .map((line) => `> ${line}`)
        .join('\n');
    case 'codeBlock': {
      const code = children(node)
        .map((child) => child.text ?? '')
        .join('');
      return `\`\`\`${attrText(node, 'language')}\n${code}\n\`\`\``;
    }
    case 'bulletList':
      return children(node)
        .map((item) => `- ${blocks(item)}`)
        .join('\n');
    case 'orderedList':
      return children(node)
        .map((item, index) => `${index + 1}. ${blocks(item)}`)
        .join('\n');
    case 'horizontalRule':
      return '---';
    case 'slashCommand':
      // A chosen command is sent as typed, so the server can act on it.
      return `/${attrText(node, 'label')}`;
    default:
      if (node.content) return inline(node);
      return node.text ?? '';
  }
}

/** The markup of an editor document (its JSON form), trimmed at both ends. */
export function serializeEditorContent(doc: JSONContent): string {
  return serializeNode(doc).trim();
}
