import i18next, { type TOptions } from 'i18next';
import { useMemo } from 'react';
import { initReactI18next, useTranslation } from 'react-i18next';
import { en } from './en';
import { fr } from './fr';

export const NAMESPACE = 'velnix';

/** Placeholder values and the lookup's default text. */
export interface TranslateOptions {
  defaultValue?: string;
  count?: number;
  name?: string;
  date?: string;
  channel?: string;
  start?: string;
  end?: string;
  [placeholder: string]: unknown;
}

export type Translate = (key: string, defaultOrOptions?: string | TranslateOptions) => string;

/** The one lookup of the page: French, then English, then the caller's default, then the key. */
export const i18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  lng: 'fr',
  fallbackLng: 'en',
  ns: [NAMESPACE],
  defaultNS: NAMESPACE,
  resources: {
    fr: { [NAMESPACE]: fr },
    en: { [NAMESPACE]: en },
  },
  // Views pass full keys; a ':' in a key built from server data must not select a namespace.
  nsSeparator: false,
  keySeparator: '.',
  // Results are put into the page as plain text, never as markup.
  interpolation: { escapeValue: false },
  // A group key is not a text: fall back as for a missing key.
  returnObjects: false,
  returnedObjectHandler: (key: string, _value: unknown, options: TOptions) =>
    typeof options.defaultValue === 'string' ? options.defaultValue : key,
  initAsync: false,
  returnNull: false,
});

function lookup(translate: typeof i18n.t, key: string, defaultOrOptions?: string | TranslateOptions): string {
  if (typeof defaultOrOptions === 'string') return translate(key, { defaultValue: defaultOrOptions });
  return translate(key, (defaultOrOptions ?? {}) as TOptions);
}

/** Looks up a display text; usable outside React. */
export const t: Translate = (key, defaultOrOptions) => lookup(i18n.t, key, defaultOrOptions);

/** The lookup for views; same rules as `t`. */
export function useT(): Translate {
  const { t: translate } = useTranslation(NAMESPACE, { i18n });
  return useMemo<Translate>(
    () => (key, defaultOrOptions) => lookup(translate as typeof i18n.t, key, defaultOrOptions),
    [translate],
  );
}
