// Number, duration and size texts of the mission view.

/** "59 s", "1 min 1 s", "1 h 2 min"; "—" without a finite value. */
export function durationText(ms: number | null | undefined): string {
  if (ms == null || !Number.isFinite(ms)) return '—';
  const seconds = Math.max(0, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds} s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) {
    const rest = seconds % 60;
    return rest === 0 ? `${minutes} min` : `${minutes} min ${rest} s`;
  }
  const hours = Math.floor(minutes / 60);
  const restMinutes = minutes % 60;
  return restMinutes === 0 ? `${hours} h` : `${hours} h ${restMinutes} min`;
}

const STANDARD = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });
const COMPACT = new Intl.NumberFormat('fr-FR', { notation: 'compact', maximumFractionDigits: 1 });

/** French number text, compact from 1000 upwards; "—" without a finite value. */
export function numberText(value: number | null | undefined): string {
  if (value == null || !Number.isFinite(value)) return '—';
  return (Math.abs(value) >= 1000 ? COMPACT : STANDARD).format(value);
}

/** Turns in the French format, or "—". */
export function countText(value: number | null | undefined): string {
  if (value == null || !Number.isFinite(value)) return '—';
  return STANDARD.format(value);
}

/** "512 o", "2 Ko", "1.5 Mo"; none without a size. */
export function sizeText(bytes: number | null | undefined): string | undefined {
  if (bytes == null || !Number.isFinite(bytes)) return undefined;
  if (bytes < 1024) return `${bytes} o`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} Ko`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} Mo`;
}

/** "1 appel", "2 appels": the word takes an s above 1. */
export function plural(count: number, word: string): string {
  return count > 1 ? `${word}s` : word;
}
