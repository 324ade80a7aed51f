import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { editorExtensions } from '../composer/extensions';
import { parseMarkdown, serializeEditorContent } from '.';

const editors: Editor[] = [];
afterEach(() => {
  while (editors.length) editors.pop()?.destroy();
});

function throughEditor(markup: string): string {
  const editor = new Editor({ extensions: editorExtensions(), content: parseMarkdown(markup) });
  editors.push(editor);
  return serializeEditorContent(editor.getJSON());
}

const ID = '0a1b2c3d-0000-4000-8000-00000000abcd';

describe('markup → editor → markup', () => {
  it.each([
    ['plain text', 'Bonjour tout le monde'],
    ['two lines', 'ligne une\nligne deux'],
    ['empty line kept between paragraphs', 'avant\n\naprès'],
    ['actor mention with quotes', `Salut @[Jean "JJ" O'Neil](${ID}) !`],
    ['document mention with ampersand and brackets', `voir +[R&D [v2) <draft>](${ID})`],
    ['channel mention', `dans #[général](${ID})`],
    ['mentions side by side', `@[a](${ID})@[b](${ID})`],
    ['bold, italic, strike, code, underline', '**gras** *ital* ~~barré~~ `code` __souligné__'],
    ['link', 'voir [le site](https://example.org/a?b=1&c=2) ici'],
    ['code block with language', '```js\nconst a = 1;\n\nconsole.log(a);\n```'],
    ['code block without language', '```\nplain\n```'],
    ['bullet list', '- un\n- deux'],
    ['ordered list', '1. un\n2. deux'],
    ['indented child of a list stays a line', '- parent\n  - enfant'],
    ['quotation', '> cité\n> encore'],
    ['headings', '# Titre\n###### Petit'],
    ['rule', 'a\n---\nb'],
    ['markdown-looking text stays as typed', '5 * 3 = 15 and a_b_c'],
  ])('%s', (_name, markup) => {
    expect(throughEditor(markup)).toBe(markup);
  });

  it.each([
    ['ordered list starting at 5 is numbered from 1', '5. cinq\n6. six', '1. cinq\n2. six'],
    ['unclosed fence takes every following line', '```py\nx = 1\ny', '```py\nx = 1\ny\n```'],
    ['empty text', '', ''],
    ['surrounding blanks trimmed', '\n\n  texte  \n\n', 'texte'],
  ])('%s', (_name, markup, expected) => {
    expect(throughEditor(markup)).toBe(expected);
  });
});

describe('parsing', () => {
  it('turns tokens into chips with id and label', () => {
    const doc = parseMarkdown(`@[Léa](${ID}) +[plan.md](${ID}) #[ops](${ID})`);
    const kinds = doc.content?.[0].content?.filter((n) => n.type !== 'text').map((n) => [n.type, n.attrs]);
    expect(kinds).toEqual([
      ['mentionActor', { id: ID, label: 'Léa' }],
      ['mentionDocument', { id: ID, label: 'plan.md' }],
      ['mentionChannel', { id: ID, label: 'ops' }],
    ]);
  });

  it.each([
    ['**a** b', [{ text: 'a', marks: ['bold'] }, { text: ' b', marks: [] }]],
    ['*a*', [{ text: 'a', marks: ['italic'] }]],
    ['`a*b*`', [{ text: 'a*b*', marks: ['code'] }]],
    ['[x](u) [y]', [{ text: 'x', marks: ['link'] }, { text: ' [y]', marks: [] }]],
    ['** lone', [{ text: '** lone', marks: [] }]],
  ])('inline %s', (markup, runs) => {
    const content = parseMarkdown(markup).content?.[0].content ?? [];
    expect(content.map((n) => ({ text: n.text, marks: (n.marks ?? []).map((m) => m.type) }))).toEqual(runs);
  });

  it('gives one empty paragraph for an empty text', () => {
    expect(parseMarkdown('')).toEqual({ type: 'doc', content: [{ type: 'paragraph' }] });
  });

  it('reads a fence language and leaves "#tag" lines as paragraphs', () => {
    const doc = parseMarkdown('```js\nx\n```\n#tag');
    expect(doc.content?.[0]).toMatchObject({ type: 'codeBlock', attrs: { language: 'js' } });
    expect(doc.content?.[1].type).toBe('paragraph');
  });
});

describe('serialisation', () => {
  const p = (...content: JSONContent[]): JSONContent => ({ type: 'doc', content: [{ type: 'paragraph', content }] });
  const text = (t: string, ...marks: string[]): JSONContent => ({ type: 'text', text: t, marks: marks.map((type) => ({ type })) });

  it.each([
    ['bold and italic', p(text('x', 'italic', 'bold')), '***x***'],
    ['code drops other marks', p(text('x', 'bold', 'code')), '`x`'],
    ['underline', p(text('x', 'underline')), '__x__'],
    ['link inside bold', p({ type: 'text', text: 'x', marks: [{ type: 'bold' }, { type: 'link', attrs: { href: 'u' } }] }), '**[x](u)**'],
    ['link without address', p({ type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href: '' } }] }), 'x'],
    ['hard break', p(text('a'), { type: 'hardBreak' }, text('b')), 'a\nb'],
    ['chip without label', p({ type: 'mentionActor', attrs: { id: ID } }), `@[](${ID})`],
    ['chip label with "]" and a line feed', p({ type: 'mentionActor', attrs: { id: ID, label: 'a]b\nc' } }), `@[ab c](${ID})`],
    ['command chip', p({ type: 'slashCommand', attrs: { id: 'plan', label: 'plan' } }, text(' now')), '/plan now'],
    [
      'nested list loses its indentation',
      {
        type: 'doc',
        content: [
          {
            type: 'bulletList',
            content: [
              {
                type: 'listItem',
                content: [
                  { type: 'paragraph', content: [text('a')] },
                  { type: 'orderedList', content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [text('b')] }] }] },
                ],
              },
            ],
          },
        ],
      },
      '- a\n1. b',
    ],
    [
      'quotation holding a list',
      { type: 'doc', content: [{ type: 'blockquote', content: [{ type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [text('a')] }] }, { type: 'listItem', content: [{ type: 'paragraph', content: [text('b')] }] }] }] }] },
      '> - a\n> - b',
    ],
  ])('%s', (_name, doc, expected) => {
    expect(serializeEditorContent(doc)).toBe(expected);
  });
});
