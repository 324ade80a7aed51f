import type { Message } from '../../api/types';

/** Optimistic copies carry a client-side identifier until the server answers. */
export function isOptimisticId(id: string): boolean {
  return id.startsWith('temp-');
}

export function isSystemMessage(message: Pick<Message, 'messageType'>): boolean {
  return message.messageType === 'system';
}

/**
 * An agent's message: a bot actor; or, when the actor type is unknown, an agent
 * response or a sender type other than "user".
 */
export function isAgentMessage(
  message: Pick<Message, 'senderActorType' | 'messageType' | 'senderType'>,
): boolean {
  if (message.senderActorType) return message.senderActorType === 'bot';
  if (message.messageType === 'agent_response') return true;
  return message.senderType != null && message.senderType.toLowerCase() !== 'user';
}

/** Milliseconds since the epoch, or null for a text that is no timestamp. */
export function timeOf(timestamp: string | null | undefined): number | null {
  if (!timestamp) return null;
  const ms = Date.parse(timestamp);
  return Number.isFinite(ms) ? ms : null;
}
