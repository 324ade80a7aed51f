// The failure texts of the run tracker, shown as they stand.
export const STREAM_UNAVAILABLE = 'Flux indisponible';
export const NEW_RUN_WITHOUT_LIVE = 'Le nouveau run ne fournit pas de connexion temps réel. Réessayez.';
export const NEW_RUN_TOO_SLOW = 'La connexion au nouveau run prend trop de temps. Réessayez.';
export const RESUMED_WITHOUT_RUN = 'La mission a repris sans indiquer son nouveau run.';
export const INTERACTION_NO_LONGER_ACTIVE = 'Cette demande n’est plus active. La mission a été actualisée.';
export const ANSWER_FAILED = 'La réponse n’a pas pu être envoyée. Réessayez.';
export const WAKE_FAILED = 'La reprise a échoué. Réessayez.';
export const WAKE_WITHOUT_RUN = 'La reprise n’a pas indiqué le run à reconnecter.';
export const RECONNECT_FAILED = 'La reconnexion de la mission a échoué. Réessayez.';
export const CONTINUE_FAILED = 'La reprise de la mission a échoué. Réessayez.';

/** The message of a failure, or empty when it carries none. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}
