import { dateTimeFormat } from './dateFormats';

const HOURS_AND_MINUTES: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };

/** Hours and minutes, two digits each, in the given (or the user's) locale; empty for no time. */
export function formatTime(timestamp: string | null | undefined, locale?: string): string {
  if (!timestamp) return '';
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return '';
  return dateTimeFormat(locale, HOURS_AND_MINUTES).format(date);
}
