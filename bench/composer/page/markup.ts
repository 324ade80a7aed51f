// A ~5,000-character message mixing the markup the composer writes.
const ID = '0a1b2c3d-0000-4000-8000-00000000abcd';

const PIECES = [
  (i: number) => `Bonjour @[Léa Martin](${ID}), voici le **point ${i}** sur le *projet* et ~~l'ancien~~ plan.`,
  (i: number) => `- tâche ${i} pour #[général](${ID}) avec \`code_${i}\``,
  (i: number) => `1. étape ${i} __importante__ avec [un lien](https://example.org/${i})`,
  (i: number) => `> citation ${i} de +[rapport-${i}.md](${ID})`,
  (i: number) => `\`\`\`ts\nconst valeur${i} = calcule(${i});\nconsole.log(valeur${i});\n\`\`\``,
  (i: number) => `## Section ${i}`,
];

export function makeMarkup(length = 5000): string {
  const lines: string[] = [];
  let total = 0;
  for (let i = 0; total < length; i += 1) {
    const line = PIECES[i % PIECES.length](i);
    lines.push(line);
    total += line.length + 1;
  }
  return lines.join('\n').slice(0, length).replace(/\n[^\n]*$/, '');
}
