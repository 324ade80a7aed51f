import { buildNarrative } from './narrative';
import type { MissionEvent } from './types';

const summary = (events: MissionEvent[]) =>
  buildNarrative(events).map((e) => [e.kind, e.sourceIndex, e.part, e.body]);

describe('buildNarrative', () => {
  it('drops an agent message that the following result of the same run repeats', () => {
    expect(
      summary([
        { type: 'message', role: 'assistant', text: '  Fini.\r\nMerci ', run_id: 'r1' },
        { type: 'result', message: 'Fini.\nMerci', run_id: 'r1' },
      ]),
    ).toEqual([['result', 1, 0, 'Fini.\nMerci']]);
  });

  it.each<[string, MissionEvent[]]>([
    ['another run', [{ type: 'message', text: 'A', run_id: 'r1' }, { type: 'result', text: 'A', run_id: 'r2' }]],
    ['something in between', [{ type: 'message', text: 'A' }, { type: 'log', text: 'x' }, { type: 'result', text: 'A' }]],
    ['a person\'s message', [{ type: 'message', text: 'A', by: 'Léa' }, { type: 'result', text: 'A' }]],
    ['different texts', [{ type: 'message', text: 'A' }, { type: 'result', text: 'B' }]],
  ])('keeps the message before a result when it is %s', (_name, events) => {
    expect(buildNarrative(events).map((e) => e.kind)).toContain('message');
  });

  it('splits an agent message into its text and its prepared reply', () => {
    const events: MissionEvent[] = [
      { type: 'message', run_id: 'r1', text: 'Proposition :\n<reponse>Bonjour,\nc’est réglé.</reponse>\n<copie>a@x.fr; b@x.fr</copie>' },
    ];
    const entries = buildNarrative(events);
    expect(entries.map((e) => [e.kind, e.part, e.body])).toEqual([
      ['message', 0, 'Proposition :'],
      ['prepared_reply', 1, 'Bonjour,\nc’est réglé.'],
    ]);
    expect(entries[1].copies).toEqual(['a@x.fr', 'b@x.fr']);
  });

  it('shows a sent reply only as its delivery', () => {
    const events: MissionEvent[] = [
      { type: 'message', run_id: 'r1', text: 'Voici :\n<reponse>Bonjour,\r\nc’est réglé.</reponse>' },
      { type: 'email', run_id: 'r1', text: 'Bonjour,\nc’est réglé.', to: 'client@x.fr', cc: ['c@x.fr;d@x.fr'] },
    ];
    const entries = buildNarrative(events);
    expect(entries.map((e) => e.kind)).toEqual(['message', 'email_delivery']);
    expect(entries[1]).toMatchObject({ recipient: 'client@x.fr', copies: ['c@x.fr', 'd@x.fr'], part: 0, sourceIndex: 1 });
  });

  it('keeps the prepared reply when the delivery belongs to another run', () => {
    const events: MissionEvent[] = [
      { type: 'message', run_id: 'r1', text: '<reponse>Oui</reponse>' },
      { type: 'pulse_reply', run_id: 'r2', text: 'Oui', ticket: 'T-4' },
    ];
    const entries = buildNarrative(events);
    expect(entries.map((e) => [e.kind, e.part])).toEqual([['prepared_reply', 0], ['pulse_delivery', 0]]);
    expect(entries[1].ticket).toBe('T-4');
  });

  it('a delivery shows its tagged replies one blank line apart, else its text', () => {
    const entries = buildNarrative([
      { type: 'email', text: 'Note <reponse>Un</reponse> <reponse>Deux</reponse>' },
      { type: 'pulse_reply', text: 'Tel quel' },
    ]);
    expect(entries.map((e) => e.body)).toEqual(['Un\n\nDeux', 'Tel quel']);
  });

  it('shows a person\'s message whole, tags included', () => {
    const text = 'Envoie <reponse>ça</reponse> <copie>a@x.fr</copie>';
    for (const person of [{ role: 'user' }, { by: 'Léa' }]) {
      const entries = buildNarrative([{ type: 'message', text, ...person }]);
      expect(entries.map((e) => [e.kind, e.body, e.copies])).toEqual([['message', text, []]]);
    }
  });

  it('parses the tags of a result too', () => {
    expect(summary([{ type: 'result', text: '<reponse>R</reponse>' }])).toEqual([['prepared_reply', 0, 0, 'R']]);
  });

  it('makes an entry of an answered question, and none of other types or empty texts', () => {
    expect(
      summary([
        { type: 'thinking', text: 'hmm' },
        { type: 'tool', name: 'ls' },
        { type: 'message', text: '' },
        { type: 'message', text: '   ' },
        { type: 'interaction_resolved', id: 'i1' },
        { type: 'mystery', text: 'x' },
      ]),
    ).toEqual([['interaction_resolved', 4, 0, '']]);
  });
});
