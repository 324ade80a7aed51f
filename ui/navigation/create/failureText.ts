// The text a creation dialog shows when the server refuses: the instance explains its
// refusals in the JSON body ({"message": …}), which reads better than the raw status line.
import { isApiError } from '../../api/errors';

function messageInBody(body: string): string | undefined {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return undefined;
  }
  if (typeof parsed !== 'object' || parsed === null) return undefined;
  const { message, errors } = parsed as { message?: unknown; errors?: unknown };
  if (typeof message === 'string' && message.trim() !== '') return message;
  if (Array.isArray(errors)) {
    const texts = errors.filter((e): e is string => typeof e === 'string' && e.trim() !== '');
    if (texts.length > 0) return texts.join(', ');
  }
  return undefined;
}

export function failureText(error: unknown, fallback: string): string {
  if (isApiError(error)) {
    const fromServer = messageInBody(error.body);
    if (fromServer) return fromServer;
  }
  const message = error instanceof Error ? error.message : undefined;
  return message && message.trim() !== '' ? message : fallback;
}
