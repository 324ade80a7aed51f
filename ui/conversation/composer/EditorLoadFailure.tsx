// Shown in place of an editor whose code could not be loaded (a chunk the host could not
// serve): the reason and a way to try again, never an empty box.
import type { ReactNode } from 'react';

export const EDITOR_LOAD_FAILED = "L'éditeur n'a pas pu être chargé.";
export const EDITOR_LOAD_RETRY = 'Réessayer';

export function EditorLoadFailure({ onRetry, children }: { onRetry: () => void; children?: ReactNode }) {
  return (
    <div role="alert" className="flex items-center gap-3 px-3 py-2 text-sm text-red-700">
      <span>{EDITOR_LOAD_FAILED}</span>
      <button type="button" onClick={onRetry} className="rounded-md px-2 py-1 font-medium text-indigo-700 hover:bg-indigo-50">
        {EDITOR_LOAD_RETRY}
      </button>
      {children}
    </div>
  );
}
