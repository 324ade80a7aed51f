// What a screen reader hears of the open channel: messages that arrive from others while
// it is shown, and sends that fail. The live announcer batches them.
import { useEffect, useRef } from 'react';
import type { Message } from '../../api/types';
import { announce } from '../shared/liveAnnouncer';

const EXCERPT_LENGTH = 140;

/** The message's text as it reads aloud: mention tokens as their names, no Markdown signs. */
export function spokenText(content: string): string {
  const text = content
    .replace(/([@+#])\[([^\]]+)\]\([0-9a-f-]+\)/g, '$2')
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/[*_~`>#]+/g, '')
    .replace(/\s+/g, ' ')
    .trim();
  return text.length > EXCERPT_LENGTH ? `${text.slice(0, EXCERPT_LENGTH)}…` : text;
}

export function newMessageText(message: Message): string {
  const text = spokenText(message.content ?? '');
  return text ? `${message.senderName} : ${text}` : `Nouveau message de ${message.senderName}`;
}

export const manyNewMessages = (count: number) => `${count} nouveaux messages`;
export const SEND_FAILED = "Échec de l'envoi";

/** Announces, for the list's lifetime, what arrives after it was first drawn. */
export function useMessageAnnouncements(messages: Message[], currentUserId: string | null | undefined) {
  const seen = useRef<Set<string> | null>(null);
  const failed = useRef<Set<string>>(new Set());
  useEffect(() => {
    if (seen.current === null) {
      // What the channel held when it was opened is not news.
      seen.current = new Set(messages.map((m) => m.id));
      return;
    }
    for (const message of messages) {
      if (message.sendStatus === 'failed' && !failed.current.has(message.id)) {
        failed.current.add(message.id);
        announce({ key: 'send-failed', text: SEND_FAILED });
      }
      if (seen.current.has(message.id)) continue;
      seen.current.add(message.id);
      const fromOthers = message.senderId !== currentUserId && !message.id.startsWith('temp-');
      if (!fromOthers || message.deletedAt || message.messageType === 'system') continue;
      announce({ key: 'new-messages', text: newMessageText(message), many: manyNewMessages });
    }
  }, [messages, currentUserId]);
}
