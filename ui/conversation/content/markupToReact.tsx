import { createElement, Fragment, type ReactNode } from 'react';
import { MentionChip } from './chips';
import { isIdentifier, mentionKindOfTag, type MentionKind } from './mentions';
import { ALLOWED_ATTR, ALLOWED_TAGS } from './sanitize';

interface Mention {
  kind: MentionKind;
  name: string;
  id: string;
}

/**
 * A mention element becomes a chip only in exactly the form the token
 * replacement writes: data-name then data-id, nothing else, and an identifier
 * of the identifier grammar (so a hand-written element cannot forge chip links).
 */
export function mentionOf(element: Element): Mention | null {
  const kind = mentionKindOfTag(element.tagName);
  if (!kind) return null;
  const attrs = element.attributes;
  if (attrs.length !== 2 || attrs[0].name !== 'data-name' || attrs[1].name !== 'data-id') return null;
  const id = attrs[1].value;
  if (!isIdentifier(id)) return null;
  return { kind, name: attrs[0].value, id };
}

// Only what the sanitizer allows is ever handed to React, whatever the tree holds.
const TAGS = new Set(ALLOWED_TAGS);
const ATTRIBUTES = new Set(ALLOWED_ATTR);

function propsOf(element: Element, key: number): Record<string, string | number> {
  const props: Record<string, string | number> = { key };
  for (const attr of Array.from(element.attributes)) {
    if (!ATTRIBUTES.has(attr.name)) continue;
    props[attr.name === 'class' ? 'className' : attr.name] = attr.value;
  }
  return props;
}

const SAFE_REL = 'noopener noreferrer';
const VOID_ELEMENTS = new Set(['br', 'hr']);
// Whitespace between table rows and cells is not allowed as a DOM child there.
const TABLE_PARTS = new Set(['table', 'thead', 'tbody', 'tr']);

function convertNode(node: Node, key: number): ReactNode {
  if (node.nodeType === Node.TEXT_NODE) return node.nodeValue;
  if (node.nodeType !== Node.ELEMENT_NODE) return null;
  const element = node as Element;
  const mention = mentionOf(element);
  if (mention) return <MentionChip key={key} kind={mention.kind} name={mention.name} id={mention.id} />;
  const tag = element.tagName.toLowerCase();
  if (!TAGS.has(tag)) return <Fragment key={key}>{convertChildren(element)}</Fragment>;
  if (VOID_ELEMENTS.has(tag)) return createElement(tag, propsOf(element, key));
  const props = propsOf(element, key);
  // A written rel could hand the opened page a handle on this window ("opener").
  if (tag === 'a') props.rel = SAFE_REL;
  return createElement(tag, props, ...convertChildren(element));
}

function convertChildren(parent: Node): ReactNode[] {
  const inTable = parent.nodeType === Node.ELEMENT_NODE && TABLE_PARTS.has((parent as Element).tagName.toLowerCase());
  const children: ReactNode[] = [];
  parent.childNodes.forEach((child, index) => {
    if (inTable && child.nodeType === Node.TEXT_NODE && !child.nodeValue?.trim()) return;
    children.push(convertNode(child, index));
  });
  return children;
}

/** Sanitised markup to React nodes, chips standing where their elements stood. */
export function markupToReact(tree: Node): ReactNode[] {
  return convertChildren(tree);
}
