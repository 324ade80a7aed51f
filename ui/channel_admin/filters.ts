// Name filters. The details dialog ignores a blank search; the members panel and the files
// tab compare the text as typed.

function containsFolded(name: string | null | undefined, text: string): boolean {
  return (name ?? '').toLowerCase().includes(text.toLowerCase());
}

/** Members tab of the details dialog: a blank text keeps everyone. */
export function filterTabMembers<T extends { name: string }>(members: T[], text: string): T[] {
  if (text.trim() === '') return members;
  return members.filter((m) => containsFolded(m.name, text));
}

/** Members panel: any non-empty text filters, blanks included. */
export function filterPanelMembers<T extends { name: string }>(members: T[], text: string): T[] {
  if (text === '') return members;
  return members.filter((m) => containsFolded(m.name, text));
}

/** Files tab: a blank text keeps every file; files without a name never match a search. */
export function filterFiles<T extends { name?: string | null }>(files: T[], text: string): T[] {
  if (text.trim() === '') return files;
  return files.filter((f) => Boolean(f.name) && containsFolded(f.name, text));
}
