// Building an Intl.DateTimeFormat is costly (the toLocale*String helpers build
// one on every call); a list formats a time per row, so each (locale, options)
// pair is built once and reused.
const formats = new Map<string, Intl.DateTimeFormat>();

/** The shared formatter for a locale (undefined: the user's) and options. */
export function dateTimeFormat(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ''}\u0000${JSON.stringify(options)}`;
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    formats.set(key, format);
  }
  return format;
}
