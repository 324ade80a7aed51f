// Messages that look like a real team conversation: Markdown, agents, notices, files.
import type { Channel, Message } from '../../../ui/api/types';

export const ME = { id: 'u-alice', name: 'Alice Martin' };

const PEOPLE = [
  { id: 'u-bob', name: 'Bob Durand', senderType: 'User' },
  { id: ME.id, name: ME.name, senderType: 'User' },
  { id: 'a-scribe', name: 'Scribe', senderType: 'Agents::Agent', actorType: 'bot' },
  { id: 'u-chloe', name: 'Chloé Bernard', senderType: 'User' },
];

const TEXTS = [
  'Bonjour à tous ! La revue du **bail commercial** est prévue pour jeudi.',
  'Voici le plan :\n\n1. relire les clauses\n2. vérifier les annexes\n3. envoyer au client',
  'Je regarde ça cet après-midi, merci @[Bob Durand](u-bob) :+1:',
  'Le fichier `annexe-2.pdf` est dans le dossier partagé.',
  "> Attention à la clause d'indexation\n\nBien noté, je la reprends.",
  'Résumé généré : trois points restent ouverts, dont la durée du préavis.',
  'Parfait, on valide comme ça.',
  '```ts\nconst total = loyers.reduce((a, b) => a + b, 0);\n```',
];

export function channel(id: string, name: string, channelType = 'public'): Channel {
  return {
    id,
    name,
    channelType,
    topic: channelType === 'public' ? 'Suivi des dossiers du cabinet' : null,
    createdAt: '2026-01-01T00:00:00.000Z',
    membershipsCount: 4,
    isFavorite: false,
    section: null,
    hidden: false,
    notificationPreference: 'all_messages',
  };
}

/** n messages ending now, oldest first, a few minutes apart with runs by one sender. */
export function conversation(channelId: string, n: number): Message[] {
  const now = Date.now();
  const list: Message[] = [];
  for (let i = 0; i < n; i += 1) {
    const person = PEOPLE[Math.floor(i / 3) % PEOPLE.length];
    const text = TEXTS[(i * 5) % TEXTS.length];
    list.push({
      id: `${channelId}-m${String(i).padStart(5, '0')}`,
      channelId,
      senderId: person.id,
      senderName: person.name,
      senderType: person.senderType,
      senderActorType: person.actorType ?? null,
      content: `${text}${n > 20 ? ` (#${i})` : ''}`,
      messageType: person.actorType ? 'agent_response' : 'text',
      threadRepliesCount: i % 17 === 5 ? 2 : 0,
      mentionedActorIds: [],
      mentionedDocumentIds: [],
      reactions: i % 7 === 3 ? [{ emoji: '👍', count: 2, actorIds: ['u-bob', ME.id] }, { emoji: '🎉', count: 1, actorIds: ['u-chloe'] }] : [],
      attachments:
        i % 11 === 4
          ? [{ id: `att-${i}`, name: 'annexe-2.pdf', url: '/files/annexe-2.pdf', contentType: 'application/pdf', size: 1536 * 100 }]
          : [],
      pinned: i % 13 === 6,
      createdAt: new Date(now - (n - i) * 150_000).toISOString(),
    });
  }
  return list;
}
