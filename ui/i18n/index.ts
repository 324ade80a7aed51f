export { i18n, NAMESPACE, t, useT, type Translate, type TranslateOptions } from './i18n';
export { fr } from './fr';
export { en } from './en';
export { leafKeys, type TranslationTable } from './table';
