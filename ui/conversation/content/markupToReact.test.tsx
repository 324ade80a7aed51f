import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { markupToReact } from './markupToReact';

// The conversion is a second line behind the sanitizer: even an unsanitised
// tree only yields listed elements and attributes.
function convert(html: string): HTMLElement {
  const tree = document.createElement('div');
  tree.innerHTML = html;
  return render(<div>{markupToReact(tree)}</div>).container;
}

describe('markup to React', () => {
  it.each([
    ['<img src="x" onerror="alert(1)">', ''],
    ['<iframe src="https://evil.example"></iframe>texte', 'texte'],
    ['<sup>haut</sup>', 'haut'],
  ])('an unlisted element %j leaves only its text', (html, text) => {
    const c = convert(html);
    expect(c.querySelector('img, iframe, sup')).toBeNull();
    expect(c.textContent).toBe(text);
  });

  it('only listed attributes reach the page', () => {
    const c = convert('<a href="https://exemple.fr" style="color:red" onclick="x()" id="i" class="k">lien</a>');
    expect(c.querySelector('a')!.getAttributeNames().sort()).toEqual(['class', 'href', 'rel']);
  });

  it.each([
    '<a href="https://exemple.fr" target="_blank" rel="opener">lien</a>',
    '<a href="https://exemple.fr" target="_blank">lien</a>',
  ])('a link never keeps a handle on the window: %s', (html) => {
    expect(convert(html).querySelector('a')!.getAttribute('rel')).toBe('noopener noreferrer');
  });

  it('keeps table rows free of whitespace text', () => {
    const c = convert('<table>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</tbody>\n</table>');
    expect(c.querySelector('tr')!.childNodes).toHaveLength(1);
  });
});
