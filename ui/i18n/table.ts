/** A translation table: nested maps whose leaves are the texts. */
export interface TranslationTable {
  [name: string]: string | TranslationTable;
}

/** Every key of a table (leaf paths joined with full stops), in table order. */
export function leafKeys(table: TranslationTable, prefix = ''): string[] {
  return Object.entries(table).flatMap(([name, value]) =>
    typeof value === 'string' ? [prefix + name] : leafKeys(value, `${prefix}${name}.`),
  );
}
