import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createMarkdown, markdownToHtml } from './markdown';
import { MessageContent } from './MessageContent';

// Texts on which the parser's emphasis matching goes quadratic (seconds for
// ~40 KB). Each must still show every character, as plain text.
const ID = '0a1b2c3d-4e5f-6789-abcd-ef0123456789';

function show(content: string): HTMLElement {
  return render(<MessageContent content={content} />).container;
}

function paragraphs(el: HTMLElement): string[] {
  return [...el.querySelectorAll('p')].map((p) => p.textContent ?? '');
}

describe('texts the parser cannot lex in reasonable time', () => {
  it.each([
    ['unmatched "_a*"', '_a*'.repeat(13_000)],
    ['unmatched "*a_"', '*a_'.repeat(13_000)],
    ['unmatched "a_*"', 'a_*'.repeat(13_000)],
    ['intraword underscores', '_a'.repeat(20_000)],
    ['unmatched "*a"', '*a'.repeat(20_000)],
    ['double underscores', '__a'.repeat(13_000)],
    ['nested emphasis', '*a '.repeat(4_000) + 'a* '.repeat(4_000).trimEnd()],
  ])('%s shows as one plain paragraph holding the whole text', (_label, text) => {
    const c = show(text);
    expect(paragraphs(c)).toEqual([text]);
    expect(c.querySelector('em, strong, del')).toBeNull();
  });

  it('only the costly paragraph turns plain; its neighbours keep their formatting', () => {
    const costly = '_a*'.repeat(5_000);
    const c = show(`**gras** avant\n\n${costly}\n\n_penché_ après`);
    expect(c.querySelector('strong')?.textContent).toBe('gras');
    expect(c.querySelector('em')?.textContent).toBe('penché');
    expect(paragraphs(c)[1]).toBe(costly);
  });

  it.each([
    ['list items', (run: string) => `- ${run}\n- **fin**`, 'li'],
    ['table cells', (run: string) => `| a | b |\n|---|---|\n| ${run} | **fin** |`, 'td'],
    ['headings', (run: string) => `# ${run}\n\n**fin**`, 'h1'],
  ])('in %s the costly run is plain and the rest formatted', (_label, wrap, tag) => {
    const run = '*a_'.repeat(4_000);
    const c = show(wrap(run));
    expect(c.querySelector(tag)?.textContent?.trim()).toBe(run);
    expect(c.querySelector('strong')?.textContent).toBe('fin');
  });

  it('a plain paragraph shows markup as written, keeps its line breaks and its mention chips', () => {
    const costly = '_a*'.repeat(3_000);
    const c = show(`${costly} <script>window.x=1</script> &amp; @[Léa "L" & co](${ID})\n**pas gras**`);
    const p = c.querySelector('p')!;
    expect(c.querySelector('script, strong')).toBeNull();
    expect(p.textContent).toBe(`${costly} <script>window.x=1</script> &amp; Léa "L" & co**pas gras**`);
    expect(p.querySelectorAll('br')).toHaveLength(1);
    const chip = p.querySelector('[data-mention="actor"]')!;
    expect(chip.textContent).toBe('Léa "L" & co');
  });
});

describe('ordinary texts are lexed exactly as without a budget', () => {
  const unbounded = createMarkdown({ budgeted: false });
  const many = (n: number, line: (i: number) => string, sep = ' ') => Array.from({ length: n }, (_, i) => line(i)).join(sep);
  it.each([
    ['a long answer of many paragraphs', many(600, () => 'Voici **gras**, _penché_, `code` et [lien](https://x.fr) ~~barré~~ :)', '\n\n')],
    ['one paragraph dense with emphasis', many(300, (i) => `**mot${i}** et _autre${i}_`)],
    ['snake_case names and code spans', many(300, (i) => `\`snake_case_${i}\` et my_var_${i}_x`)],
    ['addresses and links', many(300, (i) => `jean.dupont_${i}@exemple.fr https://exemple.fr/a_b_${i}?x=1`)],
    ['nested and stray delimiters', many(150, () => '*a **b _c ~~d~~ c_ b** a* 5 * 3 = 15 _x_ y_z')],
    ['a long list', many(400, (i) => `- item **${i}** avec _du_ texte`, '\n')],
    ['dunder names', 'La fonction __init__ de My_Class, __main__ et **__dunder__** dans `a_b.py`. '.repeat(80)],
  ])('%s', (_label, text) => {
    expect(markdownToHtml(text)).toBe(unbounded.parse(text));
  });
});
