import i18next, { type TOptions } from 'i18next';
import { useSyncExternalStore } from 'react';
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

void i18n.init({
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

// One lookup function per language, shared by every view: a view that asks for it costs
// one store read, which matters in long lists where each row translates a few labels.
const translators = new Map<string, Translate>();
const languageListeners = new Set<() => void>();
i18n.on('languageChanged', () => languageListeners.forEach((listener) => listener()));

function subscribeLanguage(listener: () => void): () => void {
  languageListeners.add(listener);
  return () => languageListeners.delete(listener);
}

const currentLanguage = () => i18n.language;

function translatorFor(language: string): Translate {
  let translate = translators.get(language);
  if (!translate) {
    translate = (key, defaultOrOptions) => lookup(i18n.t, key, defaultOrOptions);
    translators.set(language, translate);
  }
  return translate;
}

/** The lookup for views; same rules as `t`. Views draw again when the language changes. */
export function useT(): Translate {
  return translatorFor(useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage));
}
