import { render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { MessageContent } from './MessageContent';
import { renderContent } from './renderContent';
import { applyEmojiShortcuts } from './emoji';

function show(content: string, deleted = false): HTMLElement {
  const { container } = render(<MessageContent content={content} deleted={deleted} />);
  return container;
}

// Marked ends blocks with a line feed; only the visible text matters here.
function textOf(el: Element): string {
  return (el.textContent ?? '').trim();
}

const ID = '0a1b2c3d-4e5f-6789-abcd-ef0123456789';

describe('emoji shortcuts in text runs', () => {
  it.each([
    ['bonjour :)', 'bonjour 🙂'],
    ['bonjour:)', 'bonjour:)'],
    ['a :):)', 'a 🙂:)'],
    [':) au début', '🙂 au début'],
    ['fin :).', 'fin 🙂.'],
    ['collé :)x', 'collé :)x'],
    ['je <3 ça', 'je ❤️ ça'],
    ['ah >:( non', 'ah 😠 non'],
    ["snif :'(", 'snif 😢'],
    ['ok :-D et :D', 'ok 😀 et 😀'],
    ['mdr xD XD', 'mdr 😆 😆'],
    ['clin ;) et ;-)', 'clin 😉 et 😉'],
    ['bof :/ et :-/', 'bof 😕 et 😕'],
    ['langue :p :P :-P', 'langue 😛 😛 😛'],
    ['oh :o :O :-O', 'oh 😮 😮 😮'],
    ['bisou :* neutre :|', 'bisou 😘 neutre 😐'],
    ['triste :( :-(', 'triste 🙁 🙁'],
  ])('%j shows %j', (input, expected) => {
    expect(textOf(show(input))).toBe(expected);
  });

  it.each([
    ['"<3" inside a code span', 'code `<3` ici', '<3'],
    ['a shortcut inside a link label', '[rire :)](https://exemple.fr)', 'rire :)'],
  ])('%s stays as written', (_label, input, kept) => {
    const c = show(input);
    expect(textOf(c)).toContain(kept);
    expect(textOf(c)).not.toMatch(/[❤🙂]/u);
  });

  it('a quotation line ">:(" becomes a quote whose ":(" is an emoji', () => {
    const c = show('>:(');
    expect(c.querySelector('blockquote')?.textContent?.trim()).toBe('🙁');
  });

  it('a new run starts after an inline element', () => {
    expect(textOf(show('**gras**:)'))).toBe('gras🙂');
  });

  it('later shortcuts see the result of earlier ones', () => {
    // ":-D" is tried before ":D", so the hyphen form never leaves a stray "-".
    expect(applyEmojiShortcuts(':-D')).toBe('😀');
    expect(applyEmojiShortcuts('sans rien')).toBe('sans rien');
  });
});

describe('mentions', () => {
  it.each([
    ['actor', `@[Alice Martin](${ID})`, 'span', null],
    ['doc', `+[Plan.pdf](${ID})`, 'a', `/documents/files/${ID}`],
    // Outside the router: the application's own fragment route.
    ['channel', `#[général](${ID})`, 'a', `#/channels/${ID}`],
  ])('a %s token becomes its chip without the sign', (kind, input, tag, href) => {
    const c = show(`Voir ${input} merci`);
    const chip = c.querySelector(`[data-mention="${kind}"]`)!;
    expect(chip).not.toBeNull();
    expect(chip.tagName.toLowerCase()).toBe(tag);
    expect(chip.getAttribute('href')).toBe(href);
    expect(chip.querySelector('svg')).not.toBeNull();
    expect(textOf(c)).toBe(`Voir ${input.slice(2, input.indexOf(']'))} merci`);
    // the chip stays inside the one paragraph, in reading order
    expect(c.querySelectorAll('p')).toHaveLength(1);
    expect(chip.parentElement?.tagName).toBe('P');
  });

  it('a document chip opens in a new window, a channel chip in the same one', () => {
    const c = show(`+[Doc](${ID}) #[canal](${ID})`);
    const doc = c.querySelector('[data-mention="doc"]')!;
    expect(doc.getAttribute('target')).toBe('_blank');
    expect(doc.getAttribute('rel')).toBe('noopener noreferrer');
    expect(c.querySelector('[data-mention="channel"]')!.hasAttribute('target')).toBe(false);
  });

  it('a channel chip inside the router is a router link', () => {
    const { container } = render(
      <MemoryRouter>
        <MessageContent content={`#[canal](${ID})`} />
      </MemoryRouter>,
    );
    expect(container.querySelector('[data-mention="channel"]')!.getAttribute('href')).toBe(`/channels/${ID}`);
  });

  it.each([
    'Le "Chef" & Cie',
    "l'équipe <b>x</b>",
    'crochet [ouvert',
    'Ana (support)',
    'a\nb',
    '**pas gras**',
  ])('the name %j is shown exactly as written', (name) => {
    const c = show(`@[${name}](${ID})`);
    expect(c.querySelector('[data-mention="actor"]')!.textContent).toBe(name);
  });

  it('an upper-case identifier is no mention: the sign stays and the rest is a link', () => {
    const c = show('@[Bob](ABC-123)');
    expect(c.querySelector('[data-mention]')).toBeNull();
    const link = c.querySelector('a')!;
    expect(link.getAttribute('href')).toBe('ABC-123');
    expect(link.textContent).toBe('Bob');
    expect(textOf(c)).toBe('@Bob');
  });

  it('a token alone on its line stays inline with the text after it', () => {
    const c = show(`@[Alice](${ID})\nsuite`);
    expect(c.querySelector('p [data-mention="actor"]')).not.toBeNull();
    expect(c.querySelectorAll('p br')).toHaveLength(1);
  });

  it('a "]" inside the name breaks the token', () => {
    const c = show(`@[a]b](${ID})`);
    expect(c.querySelector('[data-mention]')).toBeNull();
  });

  it('a token in code stays as typed and makes no chip', () => {
    const c = show(`\`@[Alice](${ID})\`\n\n\`\`\`\n#[canal](${ID})\n\`\`\``);
    expect(c.querySelector('[data-mention]')).toBeNull();
    expect(c.querySelector('p code')!.textContent).toBe(`@[Alice](${ID})`);
    expect(c.querySelector('pre code')!.textContent).toBe(`#[canal](${ID})\n`);
  });

  it.each([
    ['an identifier outside the grammar', '<mention-doc data-name="x" data-id="../../settings"></mention-doc>'],
    ['an upper-case identifier', '<mention-actor data-name="x" data-id="ABCDEF"></mention-actor>'],
    ['an identifier with a scheme', '<mention-channel data-name="x" data-id="javascript:alert(1)"></mention-channel>'],
    ['attributes in the other order', `<mention-actor data-id="${ID}" data-name="x"></mention-actor>`],
    ['an extra attribute', `<mention-actor data-name="x" data-id="${ID}" class="c"></mention-actor>`],
    ['a missing name', `<mention-actor data-id="${ID}"></mention-actor>`],
  ])('a hand-written mention element with %s is no chip', (_label, html) => {
    const c = show(`avant ${html} après`);
    expect(c.querySelector('[data-mention]')).toBeNull();
    expect(c.querySelector('a')).toBeNull();
  });
});

describe('Markdown', () => {
  it('an embedded Markdown fence is rendered, not shown as code', () => {
    for (const word of ['markdown', 'md']) {
      const c = show('```' + word + '\n**mot**\n```');
      expect(c.querySelector('strong')?.textContent).toBe('mot');
      expect(c.querySelector('pre')).toBeNull();
    }
  });

  it.each(['```mdx\n**mot**\n```', '```md \n**mot**\n```', '```ts\n**mot**\n```'])(
    'the fence %j stays a code block',
    (input) => {
      const c = show(input);
      expect(c.querySelector('pre code')?.textContent).toBe('**mot**\n');
      expect(c.querySelector('strong')).toBeNull();
    },
  );

  it('two lines with one line feed are two lines of one paragraph', () => {
    const c = show('ligne un\nligne deux');
    expect(c.querySelectorAll('p')).toHaveLength(1);
    expect(c.querySelectorAll('p br')).toHaveLength(1);
  });

  it('a GitHub table is shown as a table', () => {
    const c = show('| a | b |\n|---|---|\n| 1 | 2 |');
    expect(c.querySelectorAll('table th')).toHaveLength(2);
    expect(c.querySelector('table td')?.textContent).toBe('1');
  });

  it('an image shows nothing and a task item has no check box', () => {
    const c = show('![chat](https://exemple.fr/chat.png)\n\n- [x] fait\n- [ ] à faire');
    expect(c.querySelector('img, input')).toBeNull();
    expect([...c.querySelectorAll('li')].map((li) => li.textContent?.trim())).toEqual(['fait', 'à faire']);
  });

  it('strikethrough and headings keep their elements', () => {
    const c = show('# Titre\n\n~~barré~~ et *penché*');
    expect(c.querySelector('h1')?.textContent).toBe('Titre');
    expect(c.querySelector('del')?.textContent).toBe('barré');
    expect(c.querySelector('em')?.textContent).toBe('penché');
  });
});

describe('links', () => {
  it.each([
    ['an inline link', '[le site](https://exemple.fr/a?b=1&c=2)', 'https://exemple.fr/a?b=1&c=2', 'le site'],
    ['a bare address', 'voir https://exemple.fr/x ici', 'https://exemple.fr/x', 'https://exemple.fr/x'],
    ['a www address', 'voir www.exemple.fr', 'http://www.exemple.fr', 'www.exemple.fr'],
    ['an address in angle brackets', '<https://exemple.fr>', 'https://exemple.fr', 'https://exemple.fr'],
    ['a label with markup', '[**gras** <i>x</i>](https://exemple.fr)', 'https://exemple.fr', '**gras** <i>x</i>'],
    ['a relative document address', '[doc](/documents/files/abc)', '/documents/files/abc', 'doc'],
  ])('%s opens in a new window with its address and label as written', (_label, input, href, text) => {
    const a = show(input).querySelector('a')!;
    expect(a.getAttribute('href')).toBe(href);
    expect(a.textContent).toBe(text);
    expect(a.getAttribute('target')).toBe('_blank');
    expect(a.getAttribute('rel')).toBe('noopener noreferrer');
    expect(a.hasAttribute('title')).toBe(false);
    expect(a.children).toHaveLength(0);
  });

  it.each([
    '[cliquer](javascript:alert(1))',
    '[cliquer](JaVaScRiPt:alert(1))',
    '[cliquer](vbscript:msgbox(1))',
    '[cliquer](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)',
    '<a href="javascript:alert(1)">cliquer</a>',
    '<a href="jav&#x09;ascript:alert(1)">cliquer</a>',
  ])('%j shows its label without a working address', (input) => {
    const c = show(input);
    expect(textOf(c)).toContain('cliquer');
    const a = c.querySelector('a');
    if (a?.hasAttribute('href')) {
      expect(a.getAttribute('href')).not.toMatch(/^\s*(javascript|vbscript|data):/i);
    }
  });
});

describe('sanitizer', () => {
  it.each([
    ['a script', 'a<script>window.x=1</script>b', 'ab'],
    ['a style element', 'a<style>p{color:red}</style>b', 'ab'],
    ['an iframe', 'a<iframe src="https://evil.example"></iframe>b', 'ab'],
    ['a form with a button', '<form action="https://evil.example"><button>go</button></form>', 'go'],
    ['an unlisted harmless tag', '<foo-bar>texte</foo-bar> et <sup>2</sup>', 'texte et 2'],
  ])('%s is removed', (_label, input, text) => {
    const c = show(input);
    expect(c.querySelector('script, style, iframe, form, button, foo-bar, sup')).toBeNull();
    expect(textOf(c)).toBe(text);
  });

  it('keeps only the listed attributes', () => {
    const c = show('<div class="note" style="color:red" onclick="x()" id="i" title="t" data-x="1" aria-label="l">ok</div>');
    const div = c.querySelector('.message-content div')!;
    expect(div.getAttributeNames()).toEqual(['class']);
    expect(div.className).toBe('note');
  });

  it('an image with an error handler is removed', () => {
    expect(show('<img src=x onerror="alert(1)">').querySelector('img')).toBeNull();
  });
});

describe('deleted messages and caching', () => {
  it('a deleted message shows only the deletion text', () => {
    const c = show('**secret** :)', true);
    expect(textOf(c)).toBe('Ce message a été supprimé.');
    expect(c.querySelector('strong')).toBeNull();
  });

  it('a text the parser cannot take (nesting deeper than its stack) is shown as written', () => {
    const content = '>'.repeat(20000) + ' fin';
    expect(show(content).textContent).toBe(content);
  });

  it('the same text is rendered once and reused', () => {
    const text = `cache ${Math.random()}`;
    expect(renderContent(text)).toBe(renderContent(text));
    expect(renderContent(text + '!')).not.toBe(renderContent(text));
  });
});
