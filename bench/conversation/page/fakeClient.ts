// An in-memory instance behind the ApiClient interface: enough of the channel routes for
// the conversation view to open, page, send, edit, delete, react and pin.
import type { ApiClient } from '../../../ui/api/client';
import type { Channel, Message } from '../../../ui/api/types';

const ROOT = '/velnix/api/v1';

export interface FakeWorld {
  channels: Channel[];
  messages: Record<string, Message[]>;
  /** Paths (after the API root) that answer with a server error. */
  failing: Set<string>;
  latencyMs: number;
}

function wait(ms: number) {
  return new Promise((r) => setTimeout(r, ms));
}

export function createFakeClient(world: FakeWorld, me: { id: string; name: string }): ApiClient {
  let counter = 0;
  const handle = async (method: string, fullPath: string, body?: Record<string, unknown>): Promise<unknown> => {
    await wait(world.latencyMs);
    const url = new URL(fullPath, 'http://x');
    const path = url.pathname.replace(ROOT, '');
    if (world.failing.has(`${method} ${path}`)) throw Object.assign(new Error('refused'), { status: 500 });
    const parts = path.split('/').filter(Boolean);
    const channelId = parts[1];
    const list = world.messages[channelId] ?? [];
    if (method === 'GET' && parts.length === 2 && parts[0] === 'channels') {
      return { channel: world.channels.find((c) => c.id === channelId), messages: list.slice(-50), hasMore: list.length > 50, lastReadMessageId: null, eventsSeq: 0 };
    }
    if (method === 'GET' && parts[2] === 'active_project') return { project: null };
    if (method === 'GET' && parts[2] === 'messages') {
      const before = url.searchParams.get('before');
      const limit = Number(url.searchParams.get('limit') ?? 50);
      const end = before ? list.findIndex((m) => m.id === before) : list.length;
      const start = Math.max(0, end - limit);
      return { messages: list.slice(start, end), hasMore: start > 0 };
    }
    if (method === 'POST' && parts[2] === 'messages' && parts.length === 3) {
      counter += 1;
      const saved: Message = {
        id: `srv-${Date.now()}-${counter}`,
        channelId,
        senderId: me.id,
        senderName: me.name,
        senderType: 'User',
        content: String(body?.content ?? ''),
        messageType: 'text',
        threadRepliesCount: 0,
        mentionedActorIds: [],
        mentionedDocumentIds: [],
        reactions: [],
        attachments: [],
        createdAt: new Date().toISOString(),
        clientId: body?.client_id as string,
      };
      world.messages[channelId] = [...list, saved];
      return saved;
    }
    return {};
  };
  return {
    baseUrl: '',
    get: (p) => handle('GET', p) as never,
    post: (p, b) => handle('POST', p, b as Record<string, unknown>) as never,
    patch: (p, b) => handle('PATCH', p, b as Record<string, unknown>) as never,
    delete: (p) => handle('DELETE', p) as never,
    postForm: (p) => handle('POST', p) as never,
    patchForm: (p) => handle('PATCH', p) as never,
    refreshTokens: async () => false,
  };
}
