import { describe, expect, it } from 'vitest';
import { dateTimeFormat } from './dateFormats';
import { dayLabelOf } from './dayLabel';
import { formatTime } from './formatTime';

// The shared formatters must write exactly what the per-call toLocale*String helpers wrote.
const LOCALES = [undefined, 'fr-FR', 'fr', 'en-US', 'en-GB', 'de-DE', 'ja-JP', 'ar-EG'];
const TIMES = [
  '2026-03-01T00:00:00.000Z',
  '2026-03-01T09:05:00.000Z',
  '2026-03-01T12:00:59.999Z',
  '2026-07-14T23:59:00+02:00',
  '1999-12-31T23:59:59Z',
  '2026-10-25T01:30:00Z',
];

describe('cached date formats', () => {
  it.each(LOCALES)('times in locale %s read as before', (locale) => {
    for (const t of TIMES) {
      expect(formatTime(t, locale)).toBe(new Date(t).toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' }));
    }
  });

  it.each(LOCALES)('day labels in locale %s read as before', (locale) => {
    const now = new Date(2026, 5, 15, 10, 0);
    for (const day of [new Date(2026, 0, 1), new Date(2026, 5, 3, 23, 59), new Date(2025, 11, 31, 8), new Date(1999, 1, 28)]) {
      const label = dayLabelOf(day, now, locale);
      const withYear = day.getFullYear() !== now.getFullYear();
      const old = day.toLocaleDateString(locale, { weekday: 'long', day: 'numeric', month: 'long', ...(withYear ? { year: 'numeric' } : {}) });
      expect(label).toEqual({ kind: 'date', text: old });
    }
  });

  it('answers one formatter per locale and options, a different one when either differs', () => {
    const a = dateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' });
    expect(dateTimeFormat('fr-FR', { hour: '2-digit', minute: '2-digit' })).toBe(a);
    expect(dateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit' })).not.toBe(a);
    expect(dateTimeFormat('fr-FR', { hour: 'numeric', minute: '2-digit' })).not.toBe(a);
  });

  it.each([null, undefined, '', 'pas une date'])('no time for %j', (value) => {
    expect(formatTime(value, 'fr-FR')).toBe('');
  });
});
