// Emoji shortcuts applied to plain-text runs, in this order.
export const EMOJI_SHORTCUTS: ReadonlyArray<readonly [string, string]> = [
  ['<3', '\u2764\uFE0F'],
  ['>:(', '\u{1F620}'],
  [":'(", '\u{1F622}'],
  [':-D', '\u{1F600}'],
  [':D', '\u{1F600}'],
  ['xD', '\u{1F606}'],
  ['XD', '\u{1F606}'],
  [':-)', '\u{1F642}'],
  [':)', '\u{1F642}'],
  [':-(', '\u{1F641}'],
  [':(', '\u{1F641}'],
  [';-)', '\u{1F609}'],
  [';)', '\u{1F609}'],
  [':-P', '\u{1F61B}'],
  [':P', '\u{1F61B}'],
  [':p', '\u{1F61B}'],
  [':-O', '\u{1F62E}'],
  [':O', '\u{1F62E}'],
  [':o', '\u{1F62E}'],
  [':-/', '\u{1F615}'],
  [':/', '\u{1F615}'],
  [':|', '\u{1F610}'],
  [':*', '\u{1F618}'],
];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A shortcut stands at the start of the run or after white space (kept), and is
// followed by the end, white space or one of . , ! ? ; : ) ] } " '
const SHORTCUT_PATTERNS: ReadonlyArray<readonly [RegExp, string]> = EMOJI_SHORTCUTS.map(
  ([shortcut, emoji]) =>
    [new RegExp(`(^|\\s)${escapeRegExp(shortcut)}(?=$|[\\s.,!?;:)\\]}"'])`, 'g'), emoji] as const,
);

const MAY_HOLD_SHORTCUT = /[:;<]|xD|XD/;

export function applyEmojiShortcuts(run: string): string {
  if (!MAY_HOLD_SHORTCUT.test(run)) return run;
  let result = run;
  for (const [pattern, emoji] of SHORTCUT_PATTERNS) {
    result = result.replace(pattern, (_m, before: string) => before + emoji);
  }
  return result;
}
