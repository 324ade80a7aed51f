// Distinct message bodies shaped like a real workspace's traffic: mostly short
// text, some Markdown, mentions, emoji shortcuts, links, code and tables.

const WORDS = (
  'le la les un une des projet équipe réunion demain livraison agent plan ticket revue code test ' +
  'déploiement client serveur message canal document analyse rapport version correctif données ' +
  'merci bonjour voici pourquoi comment quand avec pour dans sans très bien vite'
).split(' ');

function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function uuid(next: () => number): string {
  const hex = () => Math.floor(next() * 16).toString(16);
  const part = (n: number) => Array.from({ length: n }, hex).join('');
  return `${part(8)}-${part(4)}-${part(4)}-${part(4)}-${part(12)}`;
}

function sentence(next: () => number, words: number): string {
  return Array.from({ length: words }, () => WORDS[Math.floor(next() * WORDS.length)]).join(' ');
}

export function makeBodies(count: number): string[] {
  const next = rng(42);
  const bodies: string[] = [];
  for (let i = 0; i < count; i++) {
    const kind = i % 10;
    const text = `${sentence(next, 4 + Math.floor(next() * 16))} n°${i}`;
    switch (kind) {
      case 0:
      case 1:
      case 2:
        bodies.push(text);
        break;
      case 3:
        bodies.push(`@[Alice Martin](${uuid(next)}) ${text} :) merci !`);
        break;
      case 4:
        bodies.push(`**${sentence(next, 2)}** ${text}\n- ${sentence(next, 3)}\n- ${sentence(next, 4)} <3`);
        break;
      case 5:
        bodies.push(`Voir https://exemple.fr/doc/${i} et [le plan](https://exemple.fr/p/${i}) ;) ${text}`);
        break;
      case 6:
        bodies.push(`${text}\n\n\`\`\`ts\nconst valeur${i} = calcule(${i});\n\`\`\`\net \`inline${i}\``);
        break;
      case 7:
        bodies.push(`+[Rapport ${i}.pdf](${uuid(next)}) dans #[général](${uuid(next)}) : ${text} xD`);
        break;
      case 8:
        bodies.push(`| clé | valeur |\n|---|---|\n| a${i} | ${sentence(next, 2)} |\n| b | ${sentence(next, 3)} |`);
        break;
      default:
        bodies.push(`> ${text}\n\n${sentence(next, 10)} :-D\n${sentence(next, 6)}`);
    }
  }
  return bodies;
}
