import type { KeyboardEvent } from 'react';
import { DragStrip } from './DragStrip';
import { ProductMark } from './ProductMark';

export interface SignInScreenProps {
  instanceUrl: string;
  signingIn: boolean;
  error: string;
  serverHistory: string[];
  onUrlChange: (text: string) => void;
  onSignIn: () => void;
  onCancel: () => void;
}

export const URL_PLACEHOLDER = 'URL de votre instance (ex: velnix.example.com)';

/** A history entry as its chip shows it. */
export function chipLabel(url: string): string {
  return url.replace(/^https?:\/\//, '');
}

export function SignInScreen({
  instanceUrl,
  signingIn,
  error,
  serverHistory,
  onUrlChange,
  onSignIn,
  onCancel,
}: SignInScreenProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && !signingIn) onSignIn();
  };

  return (
    <main className="relative flex h-full flex-col items-center justify-center bg-gradient-to-b from-white to-indigo-50/40">
      <DragStrip />
      <div className="flex flex-col items-center gap-4">
        <ProductMark />
        <h1 className="text-2xl font-semibold tracking-tight text-gray-900">velnix</h1>
        <p className="text-sm text-gray-500">Connectez-vous pour commencer</p>
        <input
          type="url"
          aria-label="URL de l'instance"
          className="w-80 rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900 shadow-sm outline-none transition focus:border-indigo-500 focus:ring-2 focus:ring-indigo-500/20 disabled:cursor-not-allowed disabled:bg-gray-100 disabled:text-gray-500"
          placeholder={URL_PLACEHOLDER}
          value={instanceUrl}
          disabled={signingIn}
          onChange={(event) => onUrlChange(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {!signingIn && serverHistory.length > 0 && (
          <div className="flex w-80 flex-wrap justify-center gap-2" data-testid="server-history">
            {serverHistory.map((url) => {
              const selected = url === instanceUrl;
              return (
                <button
                  key={url}
                  type="button"
                  aria-pressed={selected}
                  className={
                    selected
                      ? 'rounded-full bg-indigo-100 px-3 py-1 text-xs font-medium text-indigo-700 ring-1 ring-indigo-300'
                      : 'rounded-full bg-gray-100 px-3 py-1 text-xs text-gray-600 transition hover:bg-gray-200'
                  }
                  onClick={() => onUrlChange(url)}
                >
                  {chipLabel(url)}
                </button>
              );
            })}
          </div>
        )}
        {error && (
          <p role="alert" className="max-w-80 text-center text-xs text-red-600">
            {error}
          </p>
        )}
        {signingIn ? (
          <>
            <p className="max-w-80 text-center text-sm text-gray-500">
              Autorisez l'application dans votre navigateur, puis revenez ici.
            </p>
            <button
              type="button"
              className="rounded-lg bg-gray-100 px-4 py-2 text-sm font-medium text-gray-700 transition hover:bg-gray-200"
              onClick={onCancel}
            >
              Annuler
            </button>
          </>
        ) : (
          <button
            type="button"
            className="w-80 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white shadow-sm transition hover:bg-indigo-700 focus:outline-none focus:ring-2 focus:ring-indigo-500/40"
            onClick={onSignIn}
          >
            Se connecter
          </button>
        )}
      </div>
    </main>
  );
}
