import { continuesPrevious, dayLabel, isSameDay, senderLabel, timeLabel } from './display';
import type { MissionEvent } from './types';

const local = (...parts: [number, number, number, number?, number?]) =>
  new Date(parts[0], parts[1], parts[2], parts[3] ?? 12, parts[4] ?? 0).toISOString();
const USER_ID = '1b4e28ba-2fa1-11d2-883f-0016d3cca427';

describe('senderLabel', () => {
  it.each<[string, MissionEvent, string | undefined, string]>([
    ['a named person', { type: 'message', by: ' Léa ' }, 'Bot', 'Léa'],
    ['a person under a user id', { type: 'message', by: USER_ID }, 'Bot', 'Vous'],
    ['the role user without name', { type: 'message', role: 'user' }, 'Bot', 'Vous'],
    ['the agent by its name', { type: 'result' }, ' Rédacteur ', 'Rédacteur'],
    ['an agent without name', { type: 'message', role: 'assistant' }, '  ', 'Agent'],
    ['an agent, no name given', { type: 'message' }, undefined, 'Agent'],
  ])('%s', (_name, event, agent, expected) => {
    expect(senderLabel(event, agent)).toBe(expected);
  });
});

describe('continuesPrevious', () => {
  const morning = local(2026, 0, 5, 9);
  const evening = local(2026, 0, 5, 23, 59);
  const nextDay = local(2026, 0, 6, 0, 1);
  const agent = (at?: string): MissionEvent => ({ type: 'message', ...(at ? { at } : {}) });
  const person = (by: string, at?: string): MissionEvent => ({ type: 'message', by, ...(at ? { at } : {}) });

  it.each<[string, MissionEvent, MissionEvent | undefined, boolean]>([
    ['no previous entry', agent(morning), undefined, false],
    ['same speaker, same day, hours apart', agent(evening), agent(morning), true],
    ['same speaker across midnight', agent(nextDay), agent(evening), false],
    ['a time missing', agent(morning), agent(), false],
    ['after an answered question', agent(morning), { type: 'interaction_resolved', at: morning }, false],
    ['agent after person', agent(morning), person('Léa', morning), false],
    ['two different people', person('Max', morning), person('Léa', morning), false],
    ['the same person', person('Léa', evening), person('Léa', morning), true],
    ['a result after the agent\'s message', { type: 'result', at: evening }, agent(morning), true],
  ])('%s', (_name, event, previous, expected) => {
    expect(continuesPrevious(event, previous, 'Bot')).toBe(expected);
  });
});

describe('time and day labels', () => {
  const now = new Date(2026, 11, 16, 10, 0);

  it.each<[string, unknown, string]>([
    ['today just after midnight', local(2026, 11, 16, 0, 5), "Aujourd'hui"],
    ['yesterday late', local(2026, 11, 15, 23, 59), 'Hier'],
    ['earlier this week', local(2026, 11, 14), 'lundi 14 décembre'],
    ['last year, without the year', local(2025, 11, 31), 'mercredi 31 décembre'],
    ['no time', undefined, ''],
    ['not a time', 'demain', ''],
  ])('dayLabel: %s', (_name, time, expected) => {
    expect(dayLabel(time, now)).toBe(expected);
  });

  it('yesterday across a month start', () => {
    expect(dayLabel(local(2026, 1, 28, 8), new Date(2026, 2, 1, 9))).toBe('Hier');
  });

  it.each<[unknown, string]>([
    [local(2026, 0, 1, 9, 5), '09:05'],
    [local(2026, 0, 1, 23, 40), '23:40'],
    [undefined, ''],
    ['', ''],
  ])('timeLabel %s', (time, expected) => {
    expect(timeLabel(time)).toBe(expected);
  });

  it('same day needs two times', () => {
    expect(isSameDay(local(2026, 0, 1, 1), local(2026, 0, 1, 23))).toBe(true);
    expect(isSameDay(undefined, undefined)).toBe(false);
  });
});
