import { describe, expect, it } from 'vitest';
import { message } from '../../realtime/testing/fixtures';
import { mirrorEvents, systemPrompts } from './missionFeeds';
import { optimisticMessage, temporaryId } from './optimisticMessage';

describe('optimistic copies', () => {
  it('carries the pending attachments only when there are some', () => {
    const sender = { id: 'u1', displayName: 'Alice' };
    const now = new Date('2026-03-01T12:00:00.000Z');
    expect(optimisticMessage('c1', sender, 'hi', ['a1'], now, 'k').metadata).toEqual({ pendingAttachmentIds: ['a1'] });
    expect(optimisticMessage('c1', sender, 'hi', [], now, 'k').metadata).toBeUndefined();
    expect(optimisticMessage('c1', sender, 'hi', null, now, 'k')).toMatchObject({
      createdAt: '2026-03-01T12:00:00.000Z',
      clientId: 'k',
      sendStatus: 'pending',
      messageType: 'text',
      threadRepliesCount: 0,
    });
  });

  it('never hands out one identifier twice, even within one millisecond', () => {
    const ids = [temporaryId(5_000_000_000_000), temporaryId(5_000_000_000_000), temporaryId(4_000_000_000_000)];
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toBe('temp-5000000000000');
  });
});

describe('mission feeds', () => {
  const invite = [{ type: 'mention_invite' }];
  it.each([
    ['an invitation for everyone', { blocks: invite }, true],
    ['an invitation for me (snake case wins)', { blocks: invite, metadata: { visible_to: 'u1', visibleTo: 'u9' } }, true],
    ['an invitation for someone else', { blocks: invite, metadata: { visibleTo: 'u9' } }, false],
    ['a deleted invitation', { blocks: invite, deletedAt: '2026-01-01T00:00:00Z' }, false],
    ['another block type', { blocks: [{ type: 'actions' }] }, false],
  ])('system prompts: %s', (_name, fields, kept) => {
    const m = message({ id: 's1', messageType: 'system', ...fields });
    expect(systemPrompts([m], 'u1')).toHaveLength(kept ? 1 : 0);
  });

  it('mirrors the conversation, leaving out notices, deletions and blank texts', () => {
    const events = mirrorEvents([
      message({ id: 'a', content: 'question', senderName: 'Alice' }),
      message({ id: 'b', content: 'answer', messageType: 'agent_response', senderName: 'Bot' }),
      message({ id: 'c', content: 'notice', messageType: 'system' }),
      message({ id: 'd', content: '   ' }),
      message({ id: 'e', content: 'gone', deletedAt: '2026-01-01T00:00:00Z' }),
    ]);
    expect(events).toEqual([
      { type: 'message', seq: 'mirror-a', message: 'question', role: 'user', at: '2026-01-01T10:00:00.000Z', by: 'Alice' },
      { type: 'message', seq: 'mirror-b', message: 'answer', role: 'assistant', at: '2026-01-01T10:00:00.000Z' },
    ]);
  });
});
