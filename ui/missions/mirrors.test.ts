import { buildMissionNarrative, mergeMirrors } from './mirrors';
import { senderLabel } from './display';
import type { MissionEvent } from './types';

const USER_ID = '1b4e28ba-2fa1-11d2-883f-0016d3cca427';

function mirror(id: string, text: string, at: string, by?: string): MissionEvent {
  return { type: 'message', seq: `mirror-${id}`, message: text, role: by ? 'user' : 'assistant', at, ...(by ? { by } : {}) };
}

describe('mergeMirrors', () => {
  it('lends times and names in mirror order, one mirror per event', () => {
    const events: MissionEvent[] = [
      { type: 'message', role: 'user', text: 'ok ' },
      { type: 'message', role: 'user', text: 'ok' },
      { type: 'message', role: 'user', text: 'ok', at: '2026-01-01T09:00:00Z' },
    ];
    const mirrors = [mirror('1', 'ok', '2026-01-01T10:00:00Z', 'Léa'), mirror('2', ' ok', '2026-01-01T11:00:00Z', 'Max')];
    expect(mergeMirrors(events, mirrors).map((e) => [e.at, e.by])).toEqual([
      ['2026-01-01T10:00:00Z', 'Léa'],
      ['2026-01-01T11:00:00Z', 'Max'],
      ['2026-01-01T09:00:00Z', undefined],
    ]);
  });

  it.each<[string, unknown, unknown, unknown]>([
    ['its own name wins', 'Léa', 'Max', 'Léa'],
    ['a user id gives way to the mirror\'s name', USER_ID, 'Max', 'Max'],
    ['a user id stays when the mirror has no name', USER_ID, undefined, USER_ID],
    ['no name on either side leaves none', undefined, undefined, undefined],
  ])('sender: %s', (_name, own, mirrorBy, expected) => {
    const event: MissionEvent = { type: 'message', role: 'user', text: 'salut', ...(own ? { by: own } : {}) };
    const [merged] = mergeMirrors([event], [{ ...mirror('1', 'salut', 't', 'x'), by: mirrorBy }]);
    expect(merged.by).toBe(expected);
  });

  it('does not give an agent message the name of a person who wrote the same words', () => {
    const [agent] = mergeMirrors(
      [{ type: 'message', role: 'assistant', text: 'ok' }],
      [mirror('1', 'ok', '2026-01-01T10:00:00Z', 'Léa'), mirror('2', 'ok', '2026-01-01T10:05:00Z')],
    );
    expect(agent).toMatchObject({ at: '2026-01-01T10:05:00Z' });
    expect(agent).not.toHaveProperty('by');
  });

  it('returns the mirrors when there are no events and the events when there are no mirrors', () => {
    const mirrors = [mirror('1', 'a', 't')];
    expect(mergeMirrors([], mirrors)).toEqual(mirrors);
    const events: MissionEvent[] = [{ type: 'log', text: 'x' }];
    expect(mergeMirrors(events, [])).toEqual(events);
  });
});

describe('buildMissionNarrative', () => {
  const relayed: MissionEvent = { type: 'message', by: USER_ID, text: ' [De : Léa Martin]  Peux-tu relancer ?', run_id: 'r1' };

  it('drops the sender prefix of a message relayed under a user id; "Vous" without a mirror name', () => {
    const [entry] = buildMissionNarrative([relayed], []);
    expect(entry.body).toBe('Peux-tu relancer ?');
    expect(senderLabel(entry.event, 'Bot')).toBe('Vous');
  });

  it('takes the sender name from a mirror with the same text', () => {
    const [entry] = buildMissionNarrative([relayed], [mirror('m1', 'Peux-tu relancer ?', '2026-01-01T10:00:00Z', 'Léa Martin')]);
    expect(senderLabel(entry.event, 'Bot')).toBe('Léa Martin');
    expect(entry.event.at).toBe('2026-01-01T10:00:00Z');
  });

  it('keeps the prefix of a message from a named sender or in the text field', () => {
    const named = buildMissionNarrative([{ type: 'message', by: 'Léa', text: '[De: X] a' }], []);
    expect(named[0].body).toBe('[De: X] a');
    const inText = buildMissionNarrative([{ type: 'message', by: USER_ID, message: 3, text: '[de:X]a' }], []);
    expect(inText[0].body).toBe('a');
  });

  it('is the mirrors alone while the mission events yield no entry', () => {
    const mirrors = [mirror('1', 'Bonjour', '2026-01-01T10:00:00Z', 'Léa'), mirror('2', 'Salut', '2026-01-01T10:01:00Z')];
    const narrative = buildMissionNarrative([{ type: 'status', status: 'running' }], mirrors);
    expect(narrative.map((e) => [e.body, e.event.seq])).toEqual([
      ['Bonjour', 'mirror-1'],
      ['Salut', 'mirror-2'],
    ]);
  });

  it('gives every entry of one event the same merged event', () => {
    const events: MissionEvent[] = [{ type: 'message', text: 'Voici\n<reponse>R</reponse>' }];
    const narrative = buildMissionNarrative(events, [mirror('1', 'Voici\n<reponse>R</reponse>', '2026-01-01T10:00:00Z')]);
    expect(narrative).toHaveLength(2);
    expect(narrative[0].event).toBe(narrative[1].event);
    expect(narrative[0].event.at).toBe('2026-01-01T10:00:00Z');
  });
});
