import { parseRecipients, parseReplyTags } from './replyTags';

describe('parseRecipients', () => {
  it.each<[string, unknown, string[]]>([
    ['one address', 'a@x.fr', ['a@x.fr']],
    ['commas, semicolons and line feeds', 'a@x.fr, b@x.fr;c@x.fr\nd@x.fr', ['a@x.fr', 'b@x.fr', 'c@x.fr', 'd@x.fr']],
    ['runs of separators and blanks', ' a@x.fr ;;\n, ,b@x.fr ', ['a@x.fr', 'b@x.fr']],
    ['a list, non-strings ignored', ['a@x.fr; b@x.fr', 3, null, 'c@x.fr'], ['a@x.fr', 'b@x.fr', 'c@x.fr']],
    ['nothing', undefined, []],
    ['a number', 12, []],
  ])('%s', (_name, value, expected) => {
    expect(parseRecipients(value)).toEqual(expected);
  });
});

describe('parseReplyTags', () => {
  it.each<[string, string, { summary: string; replies: string[]; copies: string[]; found: boolean }]>([
    ['no tags: the text unchanged', '  Bonjour  ', { summary: '  Bonjour  ', replies: [], copies: [], found: false }],
    [
      'a reply with text around it',
      'Voici ma proposition.\n<reponse>\n Bonjour Marc,\n merci. \n</reponse>\nÀ valider.',
      { summary: 'Voici ma proposition.\n\nÀ valider.', replies: ['Bonjour Marc,\n merci.'], copies: [], found: true },
    ],
    [
      'two addresses separated by a semicolon and a line feed',
      'R <copie>a@x.fr;\nb@x.fr</copie>',
      { summary: 'R', replies: [], copies: ['a@x.fr', 'b@x.fr'], found: true },
    ],
    [
      'tags in any case, the closing one repeating the name',
      '<REPONSE>un</Reponse><copie>c@x.fr</COPIE>',
      { summary: '', replies: ['un'], copies: ['c@x.fr'], found: true },
    ],
    [
      'the shortest inner text wins',
      '<reponse>un</reponse> et <reponse>deux</reponse>',
      { summary: 'et', replies: ['un', 'deux'], copies: [], found: true },
    ],
    [
      'mismatched or unpaired tags stay as text',
      '<reponse>un</copie> <copie>x',
      { summary: '<reponse>un</copie> <copie>x', replies: [], copies: [], found: false },
    ],
    ['an empty reply prepares nothing', 'a <reponse>  </reponse>', { summary: 'a', replies: [], copies: [], found: true }],
  ])('%s', (_name, text, expected) => {
    expect(parseReplyTags(text)).toEqual(expected);
  });
});
