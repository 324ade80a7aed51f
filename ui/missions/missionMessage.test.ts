import { missionMessageSend } from './missionMessage';

describe('missionMessageSend', () => {
  it.each<[string, string[], Record<string, unknown>]>([
    ['without attachments', [], { content: 'Relance', clientId: expect.stringMatching(/^[0-9a-f-]{36}$/) }],
    ['with attachments', ['d1', 'd2'], { content: 'Relance', attachmentIds: ['d1', 'd2'], clientId: expect.any(String) }],
  ])('posts the text %s with a new client id', async (_name, attachments, fields) => {
    const sendMessage = vi.fn().mockResolvedValue({ id: 'm1' });
    await missionMessageSend({ sendMessage }, 'c1', 'Relance', attachments)();
    expect(sendMessage).toHaveBeenCalledWith('c1', fields);
    expect(Object.keys(sendMessage.mock.calls[0][1] as object)).toEqual(Object.keys(fields));
  });

  it('keeps one client id for the operation, a new one per operation', async () => {
    const sendMessage = vi.fn().mockResolvedValue({});
    const send = missionMessageSend({ sendMessage }, 'c1', 'a');
    await send();
    await send();
    await missionMessageSend({ sendMessage }, 'c1', 'a')();
    const ids = sendMessage.mock.calls.map((call) => (call[1] as { clientId: string }).clientId);
    expect(ids[0]).toBe(ids[1]);
    expect(ids[2]).not.toBe(ids[0]);
  });
});
