// Day headings of the activity feed.
import type { Translate } from '../../i18n';

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Aujourd'hui", "Hier", or the date with weekday and month written out. */
export function dayLabel(createdAt: string, now: Date, t: Translate): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return '';
  if (sameDay(date, now)) return t('common.today');
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameDay(date, yesterday)) return t('common.yesterday');
  return date.toLocaleDateString(undefined, { weekday: 'long', month: 'long', day: 'numeric' });
}

/** Hours and minutes, two digits each. */
export function timeOfDay(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

/** The items with the heading each one opens, when its day differs from the previous item's. */
export function withDayHeadings<T extends { createdAt: string }>(
  items: readonly T[],
  now: Date,
  t: Translate,
): { item: T; heading: string | null }[] {
  let previous: string | null = null;
  return items.map((item) => {
    const label = dayLabel(item.createdAt, now, t);
    const heading = label !== previous ? label : null;
    previous = label;
    return { item, heading };
  });
}
