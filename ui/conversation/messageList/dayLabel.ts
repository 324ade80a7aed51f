import { dateTimeFormat } from './dateFormats';
import { localDayKey } from './listRows';

const WITHOUT_YEAR: Intl.DateTimeFormatOptions = { weekday: 'long', day: 'numeric', month: 'long' };
const WITH_YEAR: Intl.DateTimeFormatOptions = { ...WITHOUT_YEAR, year: 'numeric' };

export type DayLabel = { kind: 'today' } | { kind: 'yesterday' } | { kind: 'date'; text: string };

/**
 * "Aujourd'hui", "Hier", or the weekday, day and month written out, with the
 * year only when it is not the current one. Texts for the first two come from
 * the translation tables, so they are returned as kinds.
 */
export function dayLabelOf(day: Date, now: Date, locale?: string): DayLabel {
  if (localDayKey(day) === localDayKey(now)) return { kind: 'today' };
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (localDayKey(day) === localDayKey(yesterday)) return { kind: 'yesterday' };
  const options = day.getFullYear() !== now.getFullYear() ? WITH_YEAR : WITHOUT_YEAR;
  return { kind: 'date', text: dateTimeFormat(locale, options).format(day) };
}
