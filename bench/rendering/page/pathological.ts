// Message texts on which Markdown emphasis matching goes quadratic, at two sizes, and a
// long ordinary answer of the same size for comparison.
export const PATHOLOGICAL: ReadonlyArray<readonly [string, (chars: number) => string]> = [
  ['unmatched "_a*"', (n) => '_a*'.repeat(n / 3)],
  ['unmatched "*a_"', (n) => '*a_'.repeat(n / 3)],
  ['intraword "_a"', (n) => '_a'.repeat(n / 2)],
  ['double "__a"', (n) => '__a'.repeat(n / 3)],
  ['unmatched "*a"', (n) => '*a'.repeat(n / 2)],
  ['unmatched "[a"', (n) => '[a'.repeat(n / 2)],
  ['backtick runs', (n) => '`a``'.repeat(n / 4)],
  ['nested "*a … a*"', (n) => '*a '.repeat(n / 6) + 'a* '.repeat(n / 6)],
  ['"_a*" paragraphs of 450', (n) => ('_a*'.repeat(150) + '\n\n').repeat(n / 452)],
  ['ordinary long answer', (n) => 'Voici **gras**, _penché_, `code` et [lien](https://x.fr) ~~barré~~ :)\n\n'.repeat(n / 72)],
];
