// What a mission channel hands its run view besides the run itself.
import type { Message } from '../../api/types';

export interface MirrorEvent {
  type: 'message';
  seq: string;
  message: string;
  role: 'assistant' | 'user';
  at: string;
  by?: string;
}

/** System messages asking the current user to join in (mention invitations meant for them). */
export function systemPrompts(messages: readonly Message[], currentUserId: string): Message[] {
  return messages.filter((m) => {
    if (m.messageType !== 'system' || m.deletedAt) return false;
    if (!m.blocks?.some((b) => b.type === 'mention_invite')) return false;
    const visibleTo = m.metadata?.visible_to ?? m.metadata?.visibleTo;
    return visibleTo == null || visibleTo === currentUserId;
  });
}

/** The channel's conversation as run events, which the run view falls back to. */
export function mirrorEvents(messages: readonly Message[]): MirrorEvent[] {
  const events: MirrorEvent[] = [];
  for (const m of messages) {
    if (m.deletedAt || m.messageType === 'system' || !m.content?.trim()) continue;
    const assistant = m.messageType === 'agent_response';
    events.push({
      type: 'message',
      seq: `mirror-${m.id}`,
      message: m.content,
      role: assistant ? 'assistant' : 'user',
      at: m.createdAt,
      ...(assistant ? {} : { by: m.senderName }),
    });
  }
  return events;
}
